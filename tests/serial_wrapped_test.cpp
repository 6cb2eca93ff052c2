// SPDX-License-Identifier: MIT
// What the renderers ask of the system, seen through wrapped malloc and
// write: one write per call, and when memory runs out the whole text or
// nothing, never part of a line. The wraps reach only the objects linked
// into this program (the library among them), not the C++ runtime.
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "serial_pty.h"

using serialtest::SerialOnPty;

namespace {

bool failing = false;
int allowed = 0;  // allocations that still succeed while failing
int made = 0;     // allocations asked for while failing

}  // namespace

extern "C" void* __real_malloc(size_t size);
extern "C" void* __wrap_malloc(size_t size) {
  if (failing) {
    ++made;
    if (allowed-- <= 0) return nullptr;
  }
  return __real_malloc(size);
}

namespace {

int watched_fd = -1;
int writes = 0;  // write calls on watched_fd

}  // namespace

extern "C" ssize_t __real_write(int fd, const void* data, size_t n);
extern "C" ssize_t __wrap_write(int fd, const void* data, size_t n) {
  if (fd == watched_fd) ++writes;
  return __real_write(fd, data, n);
}

namespace {

constexpr char MARK = '\x1e';

struct Rendering {
  const char* name;
  std::function<void()> call;
  std::string wire;
};

const Rendering renderings[] = {
    {"print text", [] { Serial.print("AT"); }, "AT"},
    {"write text", [] { Serial.write("hello"); }, "hello"},
    {"print bin", [] { Serial.print(200, REPR_BIN); }, "11001000"},
    {"print hex", [] { Serial.print(255, REPR_HEX); }, "ff"},
    {"print dec", [] { Serial.print(200, REPR_DEC); }, "200"},
    {"print float", [] { Serial.print(3.5f, 2); }, "3.50"},
    {"println text", [] { Serial.println("AT"); }, "AT\r\n"},
    {"println char", [] { Serial.println('A'); }, "A\r\n"},
    {"println bin", [] { Serial.println(-1, REPR_BIN); }, std::string(32, '1') + "\r\n"},
    {"println oct", [] { Serial.println(8, REPR_OCT); }, "10\r\n"},
    {"println float", [] { Serial.println(-0.5f, 1); }, "-0.5\r\n"},
    {"println int byte", [] { Serial.println(65, REPR_BYTE); }, "A\r\n"},
    {"print int", [] { Serial.print(-42); }, "-42"},
    {"println hex", [] { Serial.println(255u, HEX); }, "FF\r\n"},
    {"println double", [] { Serial.println(3.14); }, "3.14\r\n"},
};

TEST_F(SerialOnPty, EachRenderingIsOneWrite) {
  for (const Rendering& c : renderings) {
    watched_fd = Serial.portFd;
    writes = 0;
    c.call();
    watched_fd = -1;
    EXPECT_EQ(writes, 1) << c.name;
    EXPECT_EQ(pty.receive(c.wire.size()), c.wire) << c.name;
  }
}

TEST_F(SerialOnPty, OutOfMemoryRenderersSendAllOrNothing) {
  for (const Rendering& c : renderings) {
    // Fail from the first allocation on, then from the second, ... until
    // the call no longer reaches a failing one.
    for (int ok = 0;; ++ok) {
      failing = true;
      allowed = ok;
      made = 0;
      c.call();
      failing = false;
      bool hit_failure = made > ok;
      Serial.print(MARK);
      EXPECT_EQ(pty.receive_until(MARK), hit_failure ? "" : c.wire) << c.name << ", allocation " << ok + 1 << " fails";
      if (!hit_failure) break;
    }
  }
}

TEST(DigitTextsOutOfMemory, AreNull) {
  for (auto fn : {&SerialPi::int2bin, &SerialPi::int2hex, &SerialPi::int2oct}) {
    for (int ok = 0; ok < 2; ++ok) {
      failing = true;
      allowed = ok;
      made = 0;
      char* text = (Serial.*fn)(6);
      failing = false;
      if (made > ok) {
        EXPECT_EQ(text, nullptr);
      } else {
        EXPECT_NE(text, nullptr);
      }
      std::free(text);
    }
  }
}

}  // namespace
