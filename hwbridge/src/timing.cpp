// SPDX-License-Identifier: MIT
// Waits and elapsed time, on the kernel's monotonic clock: the wall clock
// is stepped under a running program (the time service sets it at boot,
// while modem_on runs), the monotonic clock never is.
#include <errno.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "board_internal.h"
#include "hwbridge.h"

struct timeval start_program;
struct timeval end_point;

namespace {

// Waits of up to this many microseconds spin on the clock; longer ones sleep.
constexpr long SPIN_LIMIT_US = 100;
constexpr long US_PER_S = 1000000;
constexpr long MS_PER_S = 1000;
constexpr long NS_PER_US = 1000;
constexpr long NS_PER_MS = 1000000;
constexpr int64_t NS_PER_S = 1000000000;

// double -> int32 with saturation: an out-of-range conversion is undefined.
int saturate(double value) {
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

// Sleeps the whole interval: a handled signal that cuts the sleep short is
// followed by a sleep for what was left. False on any other failure.
bool sleep_through_signals(struct timespec wanted) {
  while (nanosleep(&wanted, &wanted) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

int64_t monotonic_ns() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * NS_PER_S + now.tv_nsec;
}

}  // namespace

struct timeval hwb::clock_reading() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  struct timeval reading;
  reading.tv_sec = now.tv_sec;
  reading.tv_usec = static_cast<suseconds_t>(now.tv_nsec / NS_PER_US);
  return reading;
}

// Negative counts do not wait. Signals do not shorten the wait, and a failed
// sleep goes unreported.
void delay(long ms) {
  if (ms < 0) return;
  sleep_through_signals({static_cast<time_t>(ms / MS_PER_S), (ms % MS_PER_S) * NS_PER_MS});
}

void delayMicroseconds(long us) {
  if (us > SPIN_LIMIT_US) {
    if (!sleep_through_signals({static_cast<time_t>(us / US_PER_S), (us % US_PER_S) * NS_PER_US})) {
      std::fputs("Nano sleep system call failed \n", stderr);
      std::exit(1);
    }
    return;
  }

  // The deadline is kept in nanoseconds from the call's own reading: a wait
  // counted in whole microseconds would end at the next microsecond edge,
  // anywhere up to 1 us early.
  const int64_t start = monotonic_ns();
  if (us <= 0) return;
  const int64_t end = start + static_cast<int64_t>(us) * NS_PER_US;
  while (monotonic_ns() < end) {
  }
}

int millis() {
  // Each caller computes from its own reading; end_point only records it.
  struct timeval now = hwb::clock_reading();
  end_point = now;
  auto seconds = static_cast<int32_t>(static_cast<uint32_t>(now.tv_sec) - static_cast<uint32_t>(start_program.tv_sec));
  auto micros = static_cast<int32_t>(static_cast<uint32_t>(now.tv_usec) - static_cast<uint32_t>(start_program.tv_usec));
  // Saturated once, over the whole sum: a cap on the seconds alone would let
  // a negative microsecond difference pull the result below it again.
  return saturate(static_cast<double>(seconds) * 1000.0 + static_cast<double>(micros) / 1000.0);
}

// From start_program, the same origin as millis. Computed in 64 bits and cut
// to unsigned long, so that it wraps as the count itself would.
unsigned long micros() {
  struct timeval now = hwb::clock_reading();
  int64_t us =
      (static_cast<int64_t>(now.tv_sec) - start_program.tv_sec) * US_PER_S + (now.tv_usec - start_program.tv_usec);
  return static_cast<unsigned long>(us);
}
