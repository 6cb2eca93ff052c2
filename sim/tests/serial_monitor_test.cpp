// SPDX-License-Identifier: MIT
// The serial monitor peer: a terminal on the pty the board prints sees what
// the program sends and types what it receives; the trace carries the text
// beside the bytes. This program's own board runs with the monitor.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <regex>
#include <thread>

#include "child.h"
#include "hwsim/test_api.h"
#include "hwsim/virtual_board.h"
#include "serial_pty.h"

namespace {

// What arrives on `fd`, up to `n` bytes or until nothing more comes for 2 s.
std::string receive(int fd, size_t n) {
  std::string got;
  char buf[256];
  while (got.size() < n) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) break;
    ssize_t r = ::read(fd, buf, std::min(sizeof buf, n - got.size()));
    if (r <= 0) break;
    got.append(buf, static_cast<size_t>(r));
  }
  return got;
}

std::string joined_text(const char* ev) {
  std::string text;
  for (const hwsim::TraceEvent& e : hwsim::test::events(ev)) text += e.str("text");
  return text;
}

TEST(SerialMonitor, ATerminalOnItsPtySeesTheOutputAndTypesTheInput) {
  ASSERT_STRNE(hwsim::serial_monitor_device(), "");
  int terminal = open(hwsim::serial_monitor_device(), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  hwsim::test::clear_events();
  Serial.begin(115200);

  // Printable text as it is; every other byte escaped, so the line stays JSON.
  const std::string out = "hello\r\ncaf\xe9\t\"\\\x01";
  Serial.print(out.c_str());
  EXPECT_EQ(receive(terminal, out.size()), out);

  ASSERT_EQ(::write(terminal, "typed\r", 6), 6);
  ASSERT_EQ(serialtest::wait_available(6), 6);
  std::string in;
  while (Serial.available() > 0) in += static_cast<char>(Serial.read());
  EXPECT_EQ(in, "typed\r");

  EXPECT_EQ(joined_text("uart_rx"), "hello\r\ncaf\u00e9\t\"\\\x01");  // é read back as U+00E9
  EXPECT_EQ(joined_text("uart_tx"), "typed\r");
  std::vector<int> sent;
  for (const hwsim::TraceEvent& e : hwsim::test::events("uart_rx")) {
    for (int b : e.array("data")) sent.push_back(b);
  }
  std::vector<int> bytes;
  for (unsigned char c : out) bytes.push_back(c);
  EXPECT_EQ(sent, bytes) << "the bytes stay as they are";
  Serial.end();
  close(terminal);
}

// The terminal types to a program that answers and ends at once: the board
// waits for the terminal to take the answer before the pty goes with it.
TEST(SerialMonitor, ATerminalGetsTheLastReplyBeforeTheProgramEnds) {
  const std::regex where("hwbridge-sim: serial monitor on (/dev/pts/[0-9]+)\n");
  std::thread terminal;
  std::string got;
  auto r = hwbtest::run_child_watching(SERIAL_CHILD_PATH, {{"HWBRIDGE_SIM_UART_PEER", "monitor"}}, {"reply"},
                                       [&](const std::string& err) {
                                         std::smatch m;
                                         if (terminal.joinable() || !std::regex_search(err, m, where)) return;
                                         terminal = std::thread([device = m[1].str(), &got] {
                                           int fd = open(device.c_str(), O_RDWR | O_NOCTTY);
                                           if (fd < 0) return;
                                           if (::write(fd, "?", 1) == 1) got = receive(fd, 5);
                                           close(fd);
                                         });
                                       });
  if (terminal.joinable()) terminal.join();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(got, "bye\r\n");
}

TEST(SerialMonitor, TheBoardPrintsWhereToAttach) {
  auto r = hwbtest::run_child(SERIAL_CHILD_PATH, {{"HWBRIDGE_SIM_UART_PEER", "monitor"}}, {"begin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_match(r.err, std::regex("hwbridge-sim: serial monitor on /dev/pts/[0-9]+\n"))) << r.err;
  EXPECT_EQ(r.out, "main\nopen\n");
}

}  // namespace
