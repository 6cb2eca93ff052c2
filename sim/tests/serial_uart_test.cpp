// SPDX-License-Identifier: MIT
// The virtual board's own UART: the built-in peers on its pty, their trace
// events, and a device given from outside (then no peer runs).
#include <signal.h>
#include <termios.h>

#include <string>

#include "child.h"
#include "hwsim/virtual_board.h"
#include "serial_pty.h"
#include "trace_file.h"

namespace {

using hwbtest::run_child;

std::vector<std::vector<int>> uart_data(const std::string& trace, const char* ev) {
  std::vector<std::vector<int>> data;
  for (const hwsim::TraceEvent& line : hwbtest::read_trace(trace, ev)) data.push_back(line.array("data"));
  return data;
}

const std::vector<int> AT = {65, 84};

// The texts of every event of a kind, one after the other.
std::string uart_text(const std::string& trace, const char* ev) {
  std::string text;
  for (const hwsim::TraceEvent& line : hwbtest::read_trace(trace, ev)) text += line.str("text");
  return text;
}

// A program's last line reaches the peer, which answers it, and the trace
// before the program ends, as the kernel drains a UART that closes: on a
// return from main, on exit(), and on closing the port before an _exit that
// runs no exit handlers.
TEST(VirtualUart, TheLastLineBeforeTheEndReachesThePeerAndTheTrace) {
  std::string modem = hwbtest::temp_path("modem.state");
  std::FILE* f = std::fopen(modem.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("on\n", f);
  std::fclose(f);
  struct {
    const char* peer;
    const char* answer;
  } const peers[] = {{"modem", "OK\r\n"}, {"loopback", "AT\r\n"}, {"silent", ""}, {"monitor", ""}};
  for (const auto& p : peers) {
    for (const char* ending : {"return", "exit", "end-_exit"}) {
      std::string trace = hwbtest::temp_path(std::string(p.peer) + "-" + ending + ".trace");
      auto r =
          run_child(SERIAL_CHILD_PATH,
                    {{"HWBRIDGE_SIM_UART_PEER", p.peer}, {"HWBRIDGE_SIM_MODEM", modem}, {"HWBRIDGE_SIM_TRACE", trace}},
                    {"last-line", ending});
      ASSERT_EQ(r.status, 0) << p.peer << " " << ending << ": " << r.err;
      EXPECT_EQ(uart_text(trace, "uart_rx"), "AT\r\n") << p.peer << " " << ending;
      EXPECT_EQ(uart_text(trace, "uart_tx"), p.answer) << p.peer << " " << ending;
    }
  }
}

// A child the program forked goes on printing once the program has ended
// and no peer reads the line: its bytes are lost at the wire, as on a UART
// with nothing on its far end, and its prints finish. (The run ends when the
// child has closed its standard output; a child still waiting on a full
// line is killed.)
TEST(VirtualUart, AChildPrintingAfterTheProgramHasEndedFinishes) {
  auto r = run_child(FORK_CHILD_PATH, {}, {"print"}, {}, 30);
  EXPECT_EQ(r.status, 0) << r.err;
  size_t at = r.out.find("child=");
  ASSERT_NE(at, std::string::npos) << r.out;
  pid_t child = std::stoi(r.out.substr(at + 6));
  EXPECT_EQ(r.out, "child=" + std::to_string(child) + "\nprinted\n");
  if (r.out.find("printed") == std::string::npos) kill(child, SIGKILL);  // still waiting on the line
}

TEST(VirtualUart, LoopbackEchoesAndLogsBothDirections) {
  std::string trace = hwbtest::temp_path("loopback.trace");
  auto r =
      run_child(SERIAL_CHILD_PATH, {{"HWBRIDGE_SIM_UART_PEER", "loopback"}, {"HWBRIDGE_SIM_TRACE", trace}}, {"at"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "main\nanswer=AT\n");
  EXPECT_EQ(uart_data(trace, "uart_rx"), std::vector<std::vector<int>>{AT});
  EXPECT_EQ(uart_data(trace, "uart_tx"), std::vector<std::vector<int>>{AT});
}

TEST(VirtualUart, EveryByteValueCrossesTheLineBothWaysUnchanged) {
  std::string trace = hwbtest::temp_path("exchange.trace");
  auto r = run_child(SERIAL_CHILD_PATH, {{"HWBRIDGE_SIM_UART_PEER", "loopback"}, {"HWBRIDGE_SIM_TRACE", trace}},
                     {"exchange"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "main\nback=256 same=1\n");
  std::vector<int> all(256), rx, tx;
  for (int i = 0; i < 256; ++i) all[i] = i;
  for (const auto& d : uart_data(trace, "uart_rx")) rx.insert(rx.end(), d.begin(), d.end());
  for (const auto& d : uart_data(trace, "uart_tx")) tx.insert(tx.end(), d.begin(), d.end());
  EXPECT_EQ(rx, all);
  EXPECT_EQ(tx, all);
}

TEST(VirtualUart, APeerNeverHoldsUpTheSender) {
  std::string trace = hwbtest::temp_path("flood.trace");
  auto r =
      run_child(SERIAL_CHILD_PATH, {{"HWBRIDGE_SIM_UART_PEER", "loopback"}, {"HWBRIDGE_SIM_TRACE", trace}}, {"flood"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "main\nsent=1048576\n");
  long long dropped = 0;
  for (const hwsim::TraceEvent& line : hwbtest::read_trace(trace, "uart_tx")) dropped += line.num("dropped", 0);
  EXPECT_GT(dropped, 0);  // what the program's input could not take was lost, and said so
}

TEST(VirtualUart, SilentReadsAndNeverAnswers) {
  std::string trace = hwbtest::temp_path("silent.trace");
  auto r = run_child(SERIAL_CHILD_PATH, {{"HWBRIDGE_SIM_UART_PEER", "silent"}, {"HWBRIDGE_SIM_TRACE", trace}}, {"at"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "main\nanswer=\n");
  EXPECT_EQ(uart_data(trace, "uart_rx"), std::vector<std::vector<int>>{AT});
  EXPECT_TRUE(uart_data(trace, "uart_tx").empty());
}

TEST(VirtualUart, AGivenDeviceHasNoPeer) {
  serialtest::Pty pty;
  std::string trace = hwbtest::temp_path("tty.trace");
  std::thread answer([&] {
    if (pty.receive(2) == "AT") pty.send("OK");
  });
  auto r = run_child(
      SERIAL_CHILD_PATH,
      {{"HWBRIDGE_SIM_TTY", pty.slave}, {"HWBRIDGE_SIM_UART_PEER", "loopback"}, {"HWBRIDGE_SIM_TRACE", trace}}, {"at"});
  answer.join();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "main\nanswer=OK\n");
  EXPECT_TRUE(hwbtest::read_trace(trace, "uart_rx").empty());
  EXPECT_TRUE(hwbtest::read_trace(trace, "uart_tx").empty());
}

// Before the program's begin nothing may echo what the peer sends.
TEST(VirtualUart, TheBoardsPtyStartsRaw) {
  int fd = open(hwsim::uart_device(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  termios t{};
  ASSERT_EQ(tcgetattr(fd, &t), 0);
  EXPECT_EQ(t.c_lflag & (ECHO | ICANON), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  close(fd);
}

}  // namespace
