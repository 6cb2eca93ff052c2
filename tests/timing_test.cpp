// SPDX-License-Identifier: MIT
// Waits and elapsed time. The spin/sleep threshold shows in the thread's
// voluntary context switches; millis is checked against the clock reading it
// records, and both against a wall clock that steps under them.
#include <errno.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>

#include "alarm_timer.h"
#include "child.h"
#include "hwbridge.h"

// Linked with --wrap=nanosleep: while `sleep_error` is set, every sleep fails
// with it at once.
namespace {
std::atomic<int> sleep_error{0};
}  // namespace

extern "C" int __real_nanosleep(const timespec* wanted, timespec* left);
extern "C" int __wrap_nanosleep(const timespec* wanted, timespec* left) {
  if (sleep_error != 0) {
    errno = sleep_error;
    return -1;
  }
  return __real_nanosleep(wanted, left);
}

namespace {

double seconds(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The clock the library measures on, as start_program and end_point hold it.
timeval library_clock() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return {t.tv_sec, static_cast<suseconds_t>(t.tv_nsec / 1000)};
}

// Voluntary context switches of this thread during `count` waits of `us`: a
// sleep gives up the processor once a wait, a spin never does. Preemption on
// a loaded machine is an involuntary switch, so the count holds under load,
// where a share of CPU time would not.
long voluntary_switches(long us, int count) {
  rusage before{}, after{};
  getrusage(RUSAGE_THREAD, &before);
  for (int i = 0; i < count; ++i) delayMicroseconds(us);
  getrusage(RUSAGE_THREAD, &after);
  return after.ru_nvcsw - before.ru_nvcsw;
}

TEST(DelayMicroseconds, SpinsUpTo100AndSleepsAbove) {
  constexpr int WAITS = 2000;
  EXPECT_LT(voluntary_switches(100, WAITS), WAITS / 10);
  EXPECT_GE(voluntary_switches(101, WAITS), WAITS * 9 / 10);
}

int64_t monotonic_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Measured from just before the call, a wait that keeps its deadline in
// whole microseconds ends at the clock's next microsecond edge: 1 us lasted
// anywhere from a few nanoseconds up.
TEST(DelayMicroseconds, EverySpinLastsAtLeastWhatWasAsked) {
  for (long us : {1L, 2L, 37L, 100L}) {
    int64_t shortest = INT64_MAX;
    for (int i = 0; i < 2000; ++i) {
      int64_t t0 = monotonic_ns();
      delayMicroseconds(us);
      shortest = std::min(shortest, monotonic_ns() - t0);
    }
    EXPECT_GE(shortest, us * 1000) << us << " us";
  }
}

TEST(DelayMicroseconds, SpinCarriesIntoTheNextSecond) {
  // Start late in a second, so the end time lies in the next one.
  timeval start{}, end{};
  do {
    start = library_clock();
  } while (start.tv_usec < 999900 || start.tv_usec > 999950);
  delayMicroseconds(80);
  end = library_clock();
  EXPECT_GE((end.tv_sec - start.tv_sec) * 1000000 + (end.tv_usec - start.tv_usec), 80);
}

TEST(DelayMicroseconds, ZeroAndNegativeReturnAtOnce) {
  double t0 = seconds(CLOCK_MONOTONIC);
  for (long us : {0L, -5L, -1000000L, LONG_MIN}) delayMicroseconds(us);
  EXPECT_LT(seconds(CLOCK_MONOTONIC) - t0, 0.05);
}

TEST(DelayMicroseconds, LongWaitSleepsSecondsAndNanoseconds) {
  double t0 = seconds(CLOCK_MONOTONIC);
  delayMicroseconds(1200000);
  EXPECT_GE(seconds(CLOCK_MONOTONIC) - t0, 1.2);
}

TEST(Delay, WaitsMillisecondsAndIgnoresNegativeCounts) {
  double t0 = seconds(CLOCK_MONOTONIC);
  delay(-1);
  delay(LONG_MIN);
  delay(0);
  EXPECT_LT(seconds(CLOCK_MONOTONIC) - t0, 0.05);
  delay(30);
  EXPECT_GE(seconds(CLOCK_MONOTONIC) - t0, 0.030);
}

// A handled signal every half millisecond cuts the sleeps short again and
// again: each wait still lasts its whole time, and the process goes on.
struct SignalCase {
  const char* name;
  void (*wait)();
  double seconds;
  friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }
};

class UnderSignals : public testing::TestWithParam<SignalCase> {};

TEST_P(UnderSignals, WaitsTheWholeTime) {
  double t0 = seconds(CLOCK_MONOTONIC);
  {
    hwbtest::AlarmTimer timer(500);
    GetParam().wait();
  }
  EXPECT_GE(seconds(CLOCK_MONOTONIC) - t0, GetParam().seconds);
  EXPECT_GT(hwbtest::AlarmTimer::caught(), 0);
}

INSTANTIATE_TEST_SUITE_P(Waits, UnderSignals,
                         testing::Values(SignalCase{"DelayMicroseconds", [] { delayMicroseconds(50000); }, 0.05},
                                         SignalCase{"DelayMicrosecondsOverASecond", [] { delayMicroseconds(1000200); },
                                                    1.0002},
                                         SignalCase{"Delay", [] { delay(50); }, 0.05},
                                         SignalCase{"DelayOverASecond", [] { delay(1020); }, 1.02}),
                         [](const testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

TEST(DelayMicroseconds, AnyOtherFailedSleepEndsTheProcess) {
  EXPECT_EXIT(
      {
        sleep_error = EINVAL;
        delayMicroseconds(101);
      },
      // The message first and whole; a sanitizer may report after it.
      testing::ExitedWithCode(1), testing::StartsWith("Nano sleep system call failed \n"));
}

TEST(Delay, AFailedSleepEndsTheWaitUnreported) {
  sleep_error = EINVAL;
  delay(5);  // returns rather than trying again for ever
  sleep_error = 0;
}

TEST(Micros, CountsOnTheMonotonicClockFromStartUp) {
  double before = seconds(CLOCK_MONOTONIC);
  unsigned long first = micros();
  delay(20);
  unsigned long second = micros();
  double after = seconds(CLOCK_MONOTONIC);
  EXPECT_GE(second - first, 20000u);
  EXPECT_LE(static_cast<double>(second - first), (after - before) * 1e6 + 1);
  // The origin that millis has, read on the other clock.
  EXPECT_NEAR(static_cast<double>(micros()) / 1000.0, millis(), 1000.0);
}

class Millis : public testing::Test {
 protected:
  void TearDown() override { start_program = saved_; }
  // Puts the start `ago_us` microseconds before now, with its microseconds
  // field at `start_usec` (so the microsecond difference can be negative).
  void start_before(long long ago_us, long start_usec) {
    timeval now = library_clock();
    long long start = static_cast<long long>(now.tv_sec) * 1000000 + now.tv_usec - ago_us;
    start_program.tv_sec = static_cast<time_t>((start - start_usec) / 1000000);
    start_program.tv_usec = static_cast<suseconds_t>(start_usec);
  }
  // What millis must give for the reading it stored in end_point.
  static long long expected() {
    double whole = static_cast<double>(end_point.tv_sec - start_program.tv_sec) * 1000.0;
    double ms = whole + static_cast<double>(end_point.tv_usec - start_program.tv_usec) / 1000.0;
    return static_cast<long long>(std::trunc(ms));
  }
  timeval saved_ = start_program;
};

TEST_F(Millis, TruncatesTheElapsedMilliseconds) {
  // Start microseconds above the clock's make the microsecond difference
  // negative (a start at 100.9 s read at 102.1 s gives 2000 - 800).
  for (long start_usec : {0L, 900000L, 999999L}) {
    for (long long ago_us : {0LL, 1999LL, 1200000LL, 86400000000LL}) {
      start_before(ago_us, start_usec);
      int ms = millis();
      EXPECT_EQ(ms, expected()) << ago_us << " us ago, start usec " << start_usec;
    }
  }
}

TEST_F(Millis, SaturatesInsteadOfWrapping) {
  // 30 days is past INT_MAX milliseconds. Start microseconds above the
  // clock's make the microsecond difference negative; the result stays at
  // the top all the same. (Not in the last hundredth of a second, where the
  // difference would be too small to show.)
  for (long start_usec : {0L, 999999L}) {
    timeval now;
    do {
      now = library_clock();
    } while (now.tv_usec >= 990000);
    start_before(30LL * 86400 * 1000000, start_usec);
    EXPECT_EQ(millis(), INT_MAX) << "start usec " << start_usec;
  }
  start_before(-30LL * 86400 * 1000000, 0);  // a start in the future
  int ms = millis();
  EXPECT_GE(ms, INT_MIN);
  EXPECT_LT(ms, INT_MIN + 1000);
}

// The time service steps the wall clock by an hour, back or forth, inside a
// spinning wait: the wait still ends at once and millis does not jump.
class WallClockStep : public testing::TestWithParam<long> {};

TEST_P(WallClockStep, MovesNeitherTheWaitsNorMillis) {
  const long step = GetParam();
  hwbtest::ChildResult r = hwbtest::run_child(CLOCK_CHILD_PATH, {}, {std::to_string(step)}, {}, 20);
  ASSERT_EQ(r.status, 0) << "a wait that spun on the wall clock does not end: " << r.err;
  long jump = 0;
  int ms = -1;
  ASSERT_EQ(std::sscanf(r.out.c_str(), "wall %ld s, millis %d", &jump, &ms), 2) << r.out;
  EXPECT_NEAR(jump, step, 2);  // the step did happen
  EXPECT_GE(ms, 0);
  EXPECT_LT(ms, 15000);  // start-up and the wait, on a loaded machine
}

INSTANTIATE_TEST_SUITE_P(ByAnHour, WallClockStep, testing::Values(-3600L, 3600L),
                         [](const testing::TestParamInfo<long>& info) {
                           return info.param < 0 ? std::string("Back") : std::string("Forward");
                         });

}  // namespace
