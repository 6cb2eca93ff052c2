// SPDX-License-Identifier: MIT
// Watches GPIO lines on the board by polling GPLEV0 through /dev/mem and
// reports each high pulse with its start and end, in microseconds since the
// sampler started. The line's function (GPFSEL) is read at each rising edge,
// since a level alone does not prove that the line was driven as an output.
// The GPIO block is found as the library finds it: at the peripheral base
// that the device tree gives, or the BCM2835's without a tree.
//
//   gpio_sampler [-p period_us] [-t seconds] [-s stop_file] LINE...
//
// It runs until SIGTERM or SIGINT, until stop_file exists, or for the given
// number of seconds, then prints:
//   ready                               (on standard error, once it polls)
//   initial gpio=G level=L
//   pulse gpio=G rise_us=R fall_us=F fsel=N gap_us=M   (fall_us=-1: still high)
//   final gpio=G level=L fsel=N
//   samples n=N max_gap_us=M
// A pulse's gap_us is the longest time between two samples from the one
// before its rise to the one that saw it fall: how far off its ends may be,
// and how long the board stood still while it was high.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "device_tree.h"

namespace {

constexpr uint32_t BCM2835_PERI_BASE = 0x20000000;
constexpr uint32_t GPIO_OFFSET = 0x200000;
constexpr size_t BLOCK_SIZE = 4096;
constexpr unsigned GPFSEL0 = 0x00;
constexpr unsigned GPLEV0 = 0x34;
constexpr int LINES = 32;  // GPLEV0 holds lines 0 to 31

volatile sig_atomic_t stop = 0;
void on_signal(int) { stop = 1; }

int64_t now_us() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000000 + t.tv_nsec / 1000;
}

struct Pulse {
  int gpio;
  int64_t rise, fall;
  unsigned fsel;
  int64_t gap;
};

unsigned fsel_of(volatile uint32_t* regs, int line) {
  return (regs[GPFSEL0 / 4 + line / 10] >> ((line % 10) * 3)) & 7u;
}

}  // namespace

int main(int argc, char** argv) {
  long period_us = 1000;
  long seconds = 0;
  const char* stop_file = nullptr;
  int opt;
  while ((opt = getopt(argc, argv, "p:t:s:")) != -1) {
    if (opt == 'p') period_us = std::atol(optarg);
    else if (opt == 't') seconds = std::atol(optarg);
    else if (opt == 's') stop_file = optarg;
    else return 2;
  }
  std::vector<int> lines;
  for (int i = optind; i < argc; ++i) {
    int line = std::atoi(argv[i]);
    if (line < 0 || line >= LINES) {
      std::fprintf(stderr, "gpio_sampler: line %s is not in GPLEV0\n", argv[i]);
      return 2;
    }
    lines.push_back(line);
  }
  if (lines.empty() || period_us <= 0) {
    std::fprintf(stderr, "usage: gpio_sampler [-p period_us] [-t seconds] [-s stop_file] LINE...\n");
    return 2;
  }

  int fd = open("/dev/mem", O_RDONLY | O_SYNC);
  if (fd < 0) {
    std::fprintf(stderr, "gpio_sampler: /dev/mem: %s\n", std::strerror(errno));
    return 1;
  }
  uint64_t base = BCM2835_PERI_BASE;
  if (access("/proc/device-tree/compatible", R_OK) == 0 && !hwb::peripheral_base_from("/proc/device-tree", &base)) {
    std::fprintf(stderr, "gpio_sampler: no peripheral base in /proc/device-tree/soc/ranges\n");
    return 1;
  }
  void* map = mmap(nullptr, BLOCK_SIZE, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(base + GPIO_OFFSET));
  if (map == MAP_FAILED) {
    std::fprintf(stderr, "gpio_sampler: mmap: %s\n", std::strerror(errno));
    return 1;
  }
  volatile uint32_t* regs = static_cast<volatile uint32_t*>(map);

  signal(SIGTERM, on_signal);
  signal(SIGINT, on_signal);
  // Real-time priority keeps the holes small while other programs start and
  // end; without the right to it the sampler still works, only coarser.
  sched_param sp{};
  sp.sched_priority = 50;
  if (sched_setscheduler(0, SCHED_FIFO, &sp) != 0)
    std::fprintf(stderr, "gpio_sampler: no real-time priority: %s\n", std::strerror(errno));
  mlockall(MCL_CURRENT | MCL_FUTURE);

  std::vector<Pulse> pulses;
  std::vector<long> open_pulse(LINES, -1);  // index into pulses while high
  uint32_t previous = 0;
  const int64_t start = now_us();
  const int64_t end = seconds > 0 ? start + int64_t{seconds} * 1000000 : INT64_MAX;
  int64_t last = start, max_gap = 0;
  long samples = 0;
  const uint32_t initial = regs[GPLEV0 / 4];
  std::fputs("ready\n", stderr);

  timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (;;) {
    uint32_t level = regs[GPLEV0 / 4];
    int64_t t = now_us();
    const int64_t gap = samples > 0 ? t - last : 0;
    if (gap > max_gap) max_gap = gap;
    last = t;
    for (int line : lines) {
      uint32_t bit = 1u << line;
      bool high = level & bit;
      bool was = samples > 0 ? (previous & bit) : high;  // the first sample is the baseline
      if (high && !was) {
        open_pulse[line] = static_cast<long>(pulses.size());
        pulses.push_back({line, t - start, -1, fsel_of(regs, line), gap});
      } else if (open_pulse[line] >= 0) {
        Pulse& p = pulses[open_pulse[line]];
        if (gap > p.gap) p.gap = gap;
        if (!high) {
          p.fall = t - start;
          open_pulse[line] = -1;
        }
      }
    }
    previous = level;
    ++samples;
    if (stop || t >= end) break;
    // The stop file is looked at every 100 samples: a stat each millisecond
    // would cost more than the poll itself.
    if (stop_file != nullptr && samples % 100 == 0 && access(stop_file, F_OK) == 0) break;
    next.tv_nsec += period_us * 1000;
    while (next.tv_nsec >= 1000000000) {
      next.tv_nsec -= 1000000000;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }

  for (int line : lines) std::printf("initial gpio=%d level=%u\n", line, (initial >> line) & 1u);
  for (const Pulse& p : pulses)
    std::printf("pulse gpio=%d rise_us=%lld fall_us=%lld fsel=%u gap_us=%lld\n", p.gpio, static_cast<long long>(p.rise),
                static_cast<long long>(p.fall), p.fsel, static_cast<long long>(p.gap));
  uint32_t level = regs[GPLEV0 / 4];
  for (int line : lines)
    std::printf("final gpio=%d level=%u fsel=%u\n", line, (level >> line) & 1u, fsel_of(regs, line));
  std::printf("samples n=%ld max_gap_us=%lld\n", samples, static_cast<long long>(max_gap));
  return 0;
}
