// Waits and elapsed time, on the kernel's wall clock.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "hwbridge.h"

struct timeval start_program;
struct timeval end_point;

namespace {

// Waits of up to this many microseconds spin on the clock; longer ones sleep.
constexpr long SPIN_LIMIT_US = 100;
constexpr long US_PER_S = 1000000;

// The largest count whose microseconds fit usleep's unsigned 32-bit argument.
constexpr long DELAY_CHUNK_MS = 4294967;

// double -> int32 with saturation: an out-of-range conversion is undefined.
int saturate(double value) {
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

// Negative counts do not wait; counts past about 71 minutes wait in pieces.
void delay(long ms) {
  if (ms < 0) return;
  while (ms > DELAY_CHUNK_MS) {
    usleep(static_cast<useconds_t>(DELAY_CHUNK_MS) * 1000u);
    ms -= DELAY_CHUNK_MS;
  }
  usleep(static_cast<useconds_t>(ms) * 1000u);
}

void delayMicroseconds(long us) {
  if (us > SPIN_LIMIT_US) {
    struct timespec wanted = {static_cast<time_t>(us / US_PER_S), (us % US_PER_S) * 1000};
    struct timespec left;
    if (nanosleep(&wanted, &left) < 0) {
      std::fputs("Nano sleep system call failed \n", stderr);
      std::exit(1);
    }
    return;
  }

  struct timeval now;
  gettimeofday(&now, nullptr);
  struct timeval end = {now.tv_sec + us / US_PER_S, now.tv_usec + us % US_PER_S};
  if (end.tv_usec > US_PER_S - 1) {
    end.tv_sec += 1;
    end.tv_usec -= US_PER_S;
  }
  while (timercmp(&now, &end, <)) gettimeofday(&now, nullptr);
}

int millis() {
  // Each caller computes from its own reading; end_point only records it.
  struct timeval now;
  gettimeofday(&now, nullptr);
  end_point = now;
  auto seconds = static_cast<int32_t>(static_cast<uint32_t>(now.tv_sec) -
                                      static_cast<uint32_t>(start_program.tv_sec));
  auto micros = static_cast<int32_t>(static_cast<uint32_t>(now.tv_usec) -
                                     static_cast<uint32_t>(start_program.tv_usec));
  int whole = saturate(static_cast<double>(seconds) * 1000.0);
  return saturate(static_cast<double>(whole) + static_cast<double>(micros) / 1000.0);
}
