// SPDX-License-Identifier: MIT
// Timed reads, search and number parsing over a real pty. Bytes are waiting
// before each call unless a case says otherwise, so what a call leaves is
// exactly what is still counted afterwards.
#include <time.h>

#include <climits>
#include <cstring>

#include "sanitizer.h"
#include "serial_pty.h"

using serialtest::SerialOnPty;

namespace {

timespec ts(time_t s, long ns) {
  timespec t{};
  t.tv_sec = s;
  t.tv_nsec = ns;
  return t;
}

int64_t cpu_us() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

TEST(TimeDiff, SubtractsWithABorrow) {
  struct {
    timespec start, end, diff;
  } const cases[] = {
      {ts(5, 900000000), ts(7, 100000000), ts(1, 200000000)},
      {ts(5, 100000000), ts(7, 900000000), ts(2, 800000000)},
      {ts(3, 5), ts(3, 5), ts(0, 0)},
      {ts(0, 999999999), ts(1, 0), ts(0, 1)},
  };
  for (const auto& c : cases) {
    timespec d = Serial.timeDiff(c.start, c.end);
    EXPECT_EQ(d.tv_sec, c.diff.tv_sec);
    EXPECT_EQ(d.tv_nsec, c.diff.tv_nsec);
  }
}

// ---------------------------------------------------------------------------
// Timed reads

TEST_F(SerialOnPty, ReadBytesStopsAtTheLengthOrTheTimeOut) {
  struct {
    const char* waiting;
    int length;
    const char* stored;
    const char* left;
  } const cases[] = {
      {"abcdef", 4, "abcd", "ef"},
      {"ab", 4, "ab", ""},  // at the time-out
      {"ab", 0, "", "ab"},
      {"ab", -1, "", "ab"},
  };
  for (const auto& c : cases) {
    arrive(c.waiting);
    char buf[8] = {};
    int n = Serial.readBytes(buf, c.length);
    EXPECT_EQ(std::string(buf, n > 0 ? n : 0), c.stored) << c.waiting << " " << c.length;
    EXPECT_EQ(rest(), c.left);
  }
}

TEST_F(SerialOnPty, ReadBytesUntilStoresTheTerminatorAndStops) {
  struct {
    const char* waiting;
    int length;
    const char* stored;
    const char* left;
  } const cases[] = {
      {"ab\ncd", 10, "ab\n", "cd"}, {"abcdef", 4, "abcd", "ef"},  // no terminator within the length
      {"ab", 10, "ab", ""},                                       // none at all: the time-out ends it
      {"\nab", 10, "\n", "ab"},     {"ab\n", 0, "", "ab\n"},
  };
  for (const auto& c : cases) {
    arrive(c.waiting);
    char buf[16] = {};
    int n = Serial.readBytesUntil('\n', buf, c.length);
    EXPECT_EQ(std::string(buf, n > 0 ? n : 0), c.stored) << c.waiting;
    EXPECT_EQ(rest(), c.left);
  }
}

TEST_F(SerialOnPty, TimedReadsTakeThePeekedByteFirst) {
  arrive("xyz");
  EXPECT_EQ(Serial.peek(), 'x');
  char buf[3];
  ASSERT_EQ(Serial.readBytes(buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "xyz");

  arrive("k\nm");
  EXPECT_EQ(Serial.peek(), 'k');
  ASSERT_EQ(Serial.readBytesUntil('\n', buf, 3), 2);
  EXPECT_EQ(std::string(buf, 2), "k\n");
  EXPECT_EQ(rest(), "m");
}

TEST_F(SerialOnPty, TheTimeOutIsProcessCpuTime) {
  if (hwbtest::under_thread_sanitizer) GTEST_SKIP() << "ThreadSanitizer's own thread adds to the process's CPU time";
  for (long timeout : {1000L, 200000L}) {
    Serial.setTimeout(timeout);
    char buf[4];
    int64_t cpu0 = cpu_us();
    auto wall0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Serial.readBytes(buf, 4), 0);
    int64_t cpu = cpu_us() - cpu0;
    auto wall = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - wall0);
    EXPECT_GT(cpu, timeout);
    EXPECT_GE(wall.count(), timeout);
    // The clock readings are kept in the object.
    timespec d = Serial.timeDiff(Serial.timeStart, Serial.timeNow);
    EXPECT_GT(d.tv_sec * 1000000 + d.tv_nsec / 1000, timeout);
  }
}

TEST_F(SerialOnPty, ANegativeTimeOutEndsAfterTheFirstPassWithItsByte) {
  arrive("abc");
  Serial.setTimeout(-1);
  char buf[4];
  EXPECT_EQ(Serial.readBytes(buf, 4), 1);
  EXPECT_EQ(buf[0], 'a');
  EXPECT_EQ(Serial.readBytesUntil('\n', buf, 4), 1);
  EXPECT_EQ(buf[0], 'b');
  EXPECT_FALSE(Serial.find("zz"));
  EXPECT_EQ(rest(), "");
}

// ---------------------------------------------------------------------------
// Search

struct SearchCase {
  const char* waiting;
  const char* target;
  const char* terminator;  // null: find
  bool found;
  const char* left;
};

TEST_F(SerialOnPty, FindUntilTakesBytesUpToTheOneThatDecides) {
  const SearchCase cases[] = {
      {"xxOKyy", "OK", "ERROR", true, "yy"},
      {"ERROR", "OK", "ERROR", false, ""},
      {"ERRORok", "OK", "ERROR", false, "ok"},
      {"OKERROR", "OK", "ERROR", true, "ERROR"},
      // A byte completing both: the target is tested first.
      {"OK.", "OK", "K", true, "."},
      {"abc", "", "x", true, "abc"},  // empty target: nothing read
      {"xyz", "OK", "", false, ""},   // empty terminator: only the time-out
      {"xyz", "OK", nullptr, false, ""},
      {"xxOKyy", "OK", nullptr, true, "yy"},
      // One partial position, no looking back: both blind spots.
      {"aaab", "aab", nullptr, false, ""},
      {"aabxabyy", "zz", "ab", false, "yy"},
      {"aabyy", "aab", nullptr, true, "yy"},
  };
  for (const SearchCase& c : cases) {
    arrive(c.waiting);
    bool found = c.terminator == nullptr ? Serial.find(c.target) : Serial.findUntil(c.target, c.terminator);
    EXPECT_EQ(found, c.found) << c.waiting << " / " << c.target;
    EXPECT_EQ(rest(), c.left) << c.waiting << " / " << c.target;
  }
}

TEST_F(SerialOnPty, FindStartsWithThePeekedByte) {
  arrive("OKz");
  EXPECT_EQ(Serial.peek(), 'O');
  EXPECT_TRUE(Serial.find("OK"));
  EXPECT_EQ(rest(), "z");
}

TEST_F(SerialOnPty, AFruitlessFindGivesUpAfterItsTimeOut) {
  Serial.setTimeout(300000);
  int64_t cpu0 = cpu_us();
  EXPECT_FALSE(Serial.find("OK"));
  EXPECT_GT(cpu_us() - cpu0, 300000);
}

// ---------------------------------------------------------------------------
// Parsers: each input ends with a byte that is not part of the number, which
// the parser only peeks at (they wait for ever otherwise).

TEST_F(SerialOnPty, ParseIntTable) {
  struct {
    const char* waiting;
    int value;
    const char* left;
  } const cases[] = {
      {"abc-12x", -12, "x"},
      {"5-3", 5, "-3"},
      {"--5", 0, "-5"},
      {"007 ", 7, " "},
      {".5x", 5, "x"},
      {"2147483647x", INT_MAX, "x"},
      {"-2147483648x", INT_MIN, "x"},
      // Too long for an int: wraps as 32-bit arithmetic does.
      {"2147483648x", INT_MIN, "x"},
      {"4294967297x", 1, "x"},
      {"12345678901x", -539222987, "x"},
  };
  for (const auto& c : cases) {
    arrive(c.waiting);
    EXPECT_EQ(Serial.parseInt(), c.value) << c.waiting;
    EXPECT_EQ(rest(), c.left) << c.waiting;
  }
}

// Bit for bit: the digits gather in an int, the scale is a float stepped by
// 0.1 in double precision, and the two meet in one float multiplication.
TEST_F(SerialOnPty, ParseFloatTable) {
  struct {
    const char* waiting;
    uint32_t bits;  // of the float it must give
    const char* left;
  } const cases[] = {
      {"3.14 ", 0x4048f5c2, " "},    {".5 ", 0x40a00000, " "},  // a leading point is junk: 5.0
      {"-.5 ", 0xbf000000, " "},     {"1.2.3", 0x3f99999a, ".3"}, {"12. ", 0x41400000, " "},
      {"x-7;", 0xc0e00000, ";"},     {"0.001 ", 0x3a83126e, " "}, {"1.2345678 ", 0x3f9e0650, " "},
      {"123.456 ", 0x42f6e978, " "},
  };
  for (const auto& c : cases) {
    arrive(c.waiting);
    float value = Serial.parseFloat();
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    EXPECT_EQ(bits, c.bits) << c.waiting << " gave " << value;
    EXPECT_EQ(rest(), c.left) << c.waiting;
  }
}

TEST_F(SerialOnPty, ParsersWaitForTheirNumberAndStartWithThePeekedByte) {
  arrive("4");
  EXPECT_EQ(Serial.peek(), '4');
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pty.send("2!");
  });
  EXPECT_EQ(Serial.parseInt(), 42);
  late.join();
  EXPECT_EQ(Serial.lastByte, '!');
  EXPECT_EQ(rest(), "!");
}

}  // namespace
