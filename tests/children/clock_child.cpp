// SPDX-License-Identifier: MIT
// A program whose wall clock the time service steps while it runs, as a
// board's does when the network time arrives at boot. Linked with
// --wrap=gettimeofday,--wrap=clock_gettime: the wall clock (gettimeofday and
// CLOCK_REALTIME) jumps by STEP seconds; every other clock is the kernel's.
//   clock_child STEP
// The step lands after the first wall-clock reading of a 100 us wait, that
// is inside its spin on a library that spins on the wall clock. Prints the
// jump the program's own wall clock shows, in whole seconds, and millis.
#include <sys/time.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "hwbridge.h"

namespace {

time_t step_s = 0;
// Wall-clock readings still to come before the step; -1: none armed.
int readings_before_step = -1;
bool stepped = false;

time_t wall_offset() {
  if (readings_before_step == 0) stepped = true;
  if (readings_before_step >= 0) --readings_before_step;
  return stepped ? step_s : 0;
}

}  // namespace

extern "C" {

int __real_gettimeofday(struct timeval* tv, void* tz);
int __real_clock_gettime(clockid_t clock, struct timespec* ts);

int __wrap_gettimeofday(struct timeval* tv, void* tz) {
  int result = __real_gettimeofday(tv, tz);
  tv->tv_sec += wall_offset();
  return result;
}

int __wrap_clock_gettime(clockid_t clock, struct timespec* ts) {
  int result = __real_clock_gettime(clock, ts);
  if (clock == CLOCK_REALTIME) ts->tv_sec += wall_offset();
  return result;
}

}  // extern "C"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  struct timeval before;
  gettimeofday(&before, nullptr);

  step_s = static_cast<time_t>(std::strtol(argv[1], nullptr, 10));
  readings_before_step = 1;
  delayMicroseconds(100);
  int ms = millis();

  // Makes the step happen here if the library read no wall clock.
  struct timeval after;
  gettimeofday(&after, nullptr);
  gettimeofday(&after, nullptr);
  long jump = static_cast<long>(after.tv_sec - before.tv_sec);
  std::printf("wall %+ld s, millis %d\n", jump, ms);
  return 0;
}
