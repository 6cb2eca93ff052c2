// How far delayMicroseconds overshoots the wait it was asked for, spinning
// (1, 10, 100 us) and sleeping (101, 1000 us), beside a bare loop that spins
// on the same clock. Each benchmark reports the median and 99th percentile
// overshoot in microseconds; the reference's are what the clock itself costs.
#include <sys/time.h>

#include <algorithm>
#include <vector>

#include "benchmark/benchmark.h"
#include "hwbridge.h"

namespace {

long long now_us() {
  timeval t;
  gettimeofday(&t, nullptr);
  return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec;
}

// Busy-waits on gettimeofday, with nothing else around it.
void clock_spin(long us) {
  long long end = now_us() + us;
  while (now_us() < end) {
  }
}

template <void (*Wait)(long)>
void overshoot(benchmark::State& state) {
  const long us = state.range(0);
  std::vector<double> over;
  for (auto _ : state) {
    long long start = now_us();
    Wait(us);
    over.push_back(static_cast<double>(now_us() - start - us));
  }
  std::sort(over.begin(), over.end());
  state.counters["median_us"] = over[over.size() / 2];
  state.counters["p99_us"] = over[over.size() * 99 / 100];
}

void delay_us(long us) { delayMicroseconds(us); }

BENCHMARK(overshoot<delay_us>)->Name("delayMicroseconds")->Arg(1)->Arg(10)->Arg(100)->Arg(101)->Arg(1000)
    ->Iterations(2000);
BENCHMARK(overshoot<clock_spin>)->Name("clock_spin_reference")->Arg(1)->Arg(10)->Arg(100)->Arg(101)->Arg(1000)
    ->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
