// SPDX-License-Identifier: MIT
// The serial monitor peer: a terminal on the pty the board prints sees what
// the program sends and types what it receives; the trace carries the text
// beside the bytes. This program's own board runs with the monitor.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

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

  // The trace line comes right after the write the program read from.
  for (int ms = 0; ms < 2000 && joined_text("uart_tx").size() < in.size(); ++ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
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

// Runs serial_child with `args` on a board with the monitor; once the board
// has printed where, `terminal` runs on a thread of its own with that device
// open.
hwbtest::ChildResult run_with_terminal(const std::vector<std::string>& args, const std::function<void(int)>& terminal) {
  const std::regex where("hwbridge-sim: serial monitor on (/dev/pts/[0-9]+)\n");
  std::thread thread;
  auto r = hwbtest::run_child_watching(SERIAL_CHILD_PATH, {{"HWBRIDGE_SIM_UART_PEER", "monitor"}}, args,
                                       [&](const std::string& err) {
                                         std::smatch m;
                                         if (thread.joinable() || !std::regex_search(err, m, where)) return;
                                         thread = std::thread([device = m[1].str(), &terminal] {
                                           int fd = open(device.c_str(), O_RDWR | O_NOCTTY);
                                           if (fd < 0) return;
                                           terminal(fd);
                                           close(fd);
                                         });
                                       });
  if (thread.joinable()) thread.join();
  return r;
}

// The terminal types to a program that answers and ends at once: the board
// waits for the terminal to take the answer before the pty goes with it.
TEST(SerialMonitor, ATerminalGetsTheLastReplyBeforeTheProgramEnds) {
  std::string got;
  auto r = run_with_terminal({"reply"}, [&](int fd) {
    if (::write(fd, "?", 1) == 1) got = receive(fd, 5);
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(got, "bye\r\n");
}

// A terminal that takes its time: it starts reading `start_ms` after it
// opened the pty, then reads `chunk` bytes at a time with `pause_ms` between.
struct SlowTerminal {
  const char* name;
  size_t bytes;  // what the program sends in one write before it ends
  int start_ms;
  size_t chunk;
  int pause_ms;
};

void PrintTo(const SlowTerminal& c, std::ostream* os) { *os << c.name; }

class SerialMonitorSlowTerminal : public ::testing::TestWithParam<SlowTerminal> {};

// What serial_child's "lines" sends: numbered lines, so that a lost or moved
// piece shows where.
std::string numbered_lines(size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) text += std::to_string(10000000 + i).substr(1) + "\n";
  text.resize(size);
  return text;
}

// The monitor holds the program back rather than lose what a terminal has
// not read yet, and the board ends only once the terminal has all of it.
TEST_P(SerialMonitorSlowTerminal, GetsEveryByteInOrder) {
  const SlowTerminal& c = GetParam();
  std::string got;
  auto r = run_with_terminal({"lines", std::to_string(c.bytes)}, [&](int fd) {
    std::this_thread::sleep_for(std::chrono::milliseconds(c.start_ms));
    std::vector<char> buf(c.chunk);
    while (got.size() < c.bytes) {
      ssize_t n = ::read(fd, buf.data(), std::min(c.chunk, c.bytes - got.size()));
      if (n <= 0) break;  // the board has gone
      got.append(buf.data(), static_cast<size_t>(n));
      std::this_thread::sleep_for(std::chrono::milliseconds(c.pause_ms));
    }
  });
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string want = numbered_lines(c.bytes);
  EXPECT_EQ(got.size(), want.size());
  EXPECT_EQ(std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin(),
            static_cast<ptrdiff_t>(std::min(got.size(), want.size())))
      << "the bytes the terminal got differ from what was sent from there on";
}

INSTANTIATE_TEST_SUITE_P(, SerialMonitorSlowTerminal,
                         ::testing::Values(SlowTerminal{"Reads256BytesEvery20ms", 20000, 0, 256, 20},
                                           SlowTerminal{"StartsReadingAfter1500ms", 2000, 1500, 4096, 0}),
                         [](const ::testing::TestParamInfo<SlowTerminal>& info) { return info.param.name; });

// With no terminal the line is one nobody listens to: the monitor waits a
// while for one, then lets the program go on and its output go.
TEST(SerialMonitor, WithNoTerminalTheProgramIsNotHeldForGood) {
  auto r = hwbtest::run_child(SERIAL_CHILD_PATH, {{"HWBRIDGE_SIM_UART_PEER", "monitor"}}, {"lines", "100000"}, {}, 20);
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(SerialMonitor, TheBoardPrintsWhereToAttach) {
  auto r = hwbtest::run_child(SERIAL_CHILD_PATH, {{"HWBRIDGE_SIM_UART_PEER", "monitor"}}, {"begin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_match(r.err, std::regex("hwbridge-sim: serial monitor on /dev/pts/[0-9]+\n"))) << r.err;
  EXPECT_EQ(r.out, "main\nopen\n");
}

}  // namespace
