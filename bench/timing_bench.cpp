// SPDX-License-Identifier: MIT
// How far delayMicroseconds overshoots the wait it was asked for, spinning
// (1, 10, 100 us) and sleeping (101, 1000 us), side by side with the bare
// form of the same branch: a loop that spins on the same clock, or a single
// nanosleep, for the same time. Per wait: the median and 99th percentile
// overshoot of each, in microseconds measured with nanosecond resolution,
// and the ratio of their median wall times.
#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "benchmark/benchmark.h"
#include "hwbridge.h"

namespace {

double now_us() {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

timeval monotonic() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return {t.tv_sec, static_cast<suseconds_t>(t.tv_nsec / 1000)};
}

// Busy-waits on the monotonic clock, with nothing else around it.
void clock_spin(long us) {
  timeval now = monotonic(), end;
  timeval wait = {0, us};
  timeradd(&now, &wait, &end);
  while (timercmp(&now, &end, <)) now = monotonic();
}

// One nanosleep, with nothing else around it.
void bare_sleep(long us) {
  timespec t = {us / 1000000, us % 1000000 * 1000};
  nanosleep(&t, nullptr);
}

// What delayMicroseconds does at its barest: spin up to 100 us, sleep above.
void (*bare_wait(long us))(long) { return us <= 100 ? clock_spin : bare_sleep; }

double overshoot(void (*wait)(long), long us) {
  double start = now_us();
  wait(us);
  return now_us() - start - static_cast<double>(us);
}

double percentile(std::vector<double>& v, unsigned p) {
  std::sort(v.begin(), v.end());
  return v[v.size() * p / 100];
}

void DelayMicroseconds(benchmark::State& state) {
  const long us = state.range(0);
  std::vector<double> delay, reference;
  for (auto _ : state) {
    delay.push_back(overshoot(delayMicroseconds, us));
    reference.push_back(overshoot(bare_wait(us), us));
  }
  double median = percentile(delay, 50), ref_median = percentile(reference, 50);
  state.counters["median_us"] = median;
  state.counters["p99_us"] = percentile(delay, 99);
  state.counters["ref_median_us"] = ref_median;
  state.counters["ref_p99_us"] = percentile(reference, 99);
  state.counters["wall_ratio"] = (static_cast<double>(us) + median) / (static_cast<double>(us) + ref_median);
}

BENCHMARK(DelayMicroseconds)->Arg(1)->Arg(10)->Arg(100)->Arg(101)->Arg(1000)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
