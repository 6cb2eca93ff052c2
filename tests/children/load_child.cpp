// SPDX-License-Identifier: MIT
// Pin-change load on the sysfs emulator, in a process of its own (the sysfs
// directory is fixed at start-up). Board pin 2 (BCM line 18) is watched.
//
//   edges RATE SECONDS [paced]
//                       rising edges at RATE per second on line 18; paced,
//                       each one waits (a second at most) until the pin's
//                       thread is back asleep in poll. Prints
//                       "edges=N calls=M" once the handler has caught up
//   cycles N            N attaches and detaches; prints what the process
//                       holds after the first tenth and at the end:
//                       "fds=A,B maps=A,B vm_kb=A,B rss_kb=A,B"
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "hwbridge.h"
#include "hwsim/virtual_board.h"
#include "sysfs_emulator.h"

namespace {

constexpr int PIN = 2;
constexpr int LINE = 18;

std::atomic<int> calls{0};
void count() { ++calls; }

struct Holdings {
  long fds = 0, maps = 0, vm_kb = 0, rss_kb = 0;
};

Holdings holdings() {
  Holdings h;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) (void)fd, ++h.fds;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) ++h.maps;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) h.vm_kb = std::atol(line.c_str() + 7);
    if (line.rfind("VmRSS:", 0) == 0) h.rss_kb = std::atol(line.c_str() + 6);
  }
  return h;
}

int edges(const std::string& dir, int rate, int seconds, bool paced) {
  attachInterrupt(PIN, count, DIGI_RISING);
  if (!hwbtest::sysfs_wait_waiting(dir, LINE)) return 3;
  int control = open((dir + "/.control").c_str(), O_WRONLY);
  if (control < 0) return 4;
  const std::string up = std::to_string(LINE) + "=1", down = std::to_string(LINE) + "=0";
  auto period = std::chrono::nanoseconds(1000000000L / rate);
  auto next = std::chrono::steady_clock::now();
  int sent = 0;
  for (long n = 0; n < static_cast<long>(rate) * seconds; ++n) {
    std::this_thread::sleep_until(next);
    next += period;
    if (paced && !hwbtest::sysfs_wait_waiting(dir, LINE, 1, 1000)) return 6;
    if (write(control, up.data(), up.size()) != static_cast<ssize_t>(up.size())) return 5;
    if (write(control, down.data(), down.size()) != static_cast<ssize_t>(down.size())) return 5;
    ++sent;
  }
  // Let the handler finish what it was told; a late call still counts.
  int seen = -1;
  while (seen != calls) {
    seen = calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  detachInterrupt(PIN);
  std::printf("edges=%d calls=%d\n", sent, calls.load());
  return 0;
}

int cycles(int n) {
  Holdings first;
  for (int i = 0; i < n; ++i) {
    if (i == n / 10) first = holdings();
    attachInterrupt(PIN, count, DIGI_RISING);
    detachInterrupt(PIN);
  }
  Holdings last = holdings();
  std::printf("fds=%ld,%ld maps=%ld,%ld vm_kb=%ld,%ld rss_kb=%ld,%ld\n", first.fds, last.fds, first.maps, last.maps,
              first.vm_kb, last.vm_kb, first.rss_kb, last.rss_kb);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "edges" && (argc == 4 || argc == 5)) {
    bool paced = argc == 5 && std::string(argv[4]) == "paced";
    return edges(hwsim::sysfs_gpio_dir(), std::atoi(argv[2]), std::atoi(argv[3]), paced);
  }
  if (mode == "cycles" && argc == 3) return cycles(std::atoi(argv[2]));
  std::fprintf(stderr, "usage: load_child edges RATE SECONDS [paced] | cycles N\n");
  return 2;
}
