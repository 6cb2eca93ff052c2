// SPDX-License-Identifier: MIT
// A sketch's millis(): unsigned long, past where the library's own int
// stops, and its differences right across the wrap of a 32-bit count.
#include <climits>

#include "gtest/gtest.h"
#include "hwbridge.h"
#include "hwbridge/arduino/core.h"

namespace {

// Moves the origin of both millis() back, as if the board had been up that
// long, for one test.
class LongUptime : public testing::Test {
 protected:
  void SetUp() override { saved = start_program; }
  void TearDown() override { start_program = saved; }
  void up_for_ms(unsigned long long ms) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long us =
        static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000 - static_cast<long long>(ms) * 1000;
    start_program.tv_sec = static_cast<time_t>(us / 1000000);
    start_program.tv_usec = static_cast<suseconds_t>(us % 1000000);
  }
  timeval saved{};
};

TEST_F(LongUptime, MillisGoesOnPastTwentyFiveDays) {
  up_for_ms(30ULL * 24 * 3600 * 1000);
  EXPECT_GT(hwb::arduino::millis(), static_cast<unsigned long>(INT_MAX));
  EXPECT_EQ(::millis(), INT_MAX);  // the library's own, as it always was
}

// Blink without delay's test, `now - previous >= interval`, across the
// moment a 32-bit count wraps (on a 64-bit board it does not wrap at all).
TEST_F(LongUptime, DifferencesHoldAcrossTheWrap) {
  up_for_ms(4294967296ULL - 50);
  unsigned long before = hwb::arduino::millis();
  delay(100);
  unsigned long spent = hwb::arduino::millis() - before;
  EXPECT_GE(spent, 100u);
  EXPECT_LT(spent, 10000u);
}

}  // namespace
