// SPDX-License-Identifier: MIT
// A fresh pty per test: the test holds the master, Serial opens the slave.
#ifndef HWBRIDGE_TEST_SERIAL_PTY_H
#define HWBRIDGE_TEST_SERIAL_PTY_H

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "hwbridge.h"

namespace serialtest {

struct Pty {
  int master = -1;
  std::string slave;

  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::abort();
    slave = ptsname(master);
  }
  ~Pty() { close_master(); }
  void close_master() {
    if (master >= 0) close(master);
    master = -1;
  }

  // Bytes for the program to receive.
  void send(const std::string& bytes) const {
    ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // What the program sent, up to `n` bytes or until nothing more comes for
  // `quiet_ms`.
  std::string receive(size_t n, int quiet_ms = 2000) const {
    std::string got;
    char buf[4096];
    while (got.size() < n) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, quiet_ms) <= 0) break;
      ssize_t r = ::read(master, buf, std::min(sizeof buf, n - got.size()));
      if (r <= 0) break;
      got.append(buf, static_cast<size_t>(r));
    }
    return got;
  }

  // Everything the program sent before `marker`.
  std::string receive_until(char marker) const {
    std::string got;
    for (;;) {
      std::string c = receive(1);
      if (c.empty() || c[0] == marker) return got;
      got += c;
    }
  }
};

// Waits until the port counts `n` bytes (the pty hands them over a little
// later than the master's write returns).
inline int wait_available(int n) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int count = Serial.available();
  while (count < n && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    count = Serial.available();
  }
  return count;
}

// Serial opened on a fresh pty for every test.
class SerialOnPty : public testing::Test {
 protected:
  void SetUp() override {
    Serial.portName = pty.slave.c_str();
    Serial.setTimeout(1000);
    Serial.begin(115200);
  }
  void TearDown() override { Serial.end(); }

  // Sends `bytes` and waits until all of them are counted.
  void arrive(const std::string& bytes) {
    pty.send(bytes);
    ASSERT_EQ(wait_available(static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
  }

  // Takes every byte still waiting.
  std::string rest() {
    std::string left;
    while (Serial.available() > 0) left += static_cast<char>(Serial.read());
    return left;
  }

  Pty pty;
};

}  // namespace serialtest

#endif
