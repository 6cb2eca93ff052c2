// SPDX-License-Identifier: MIT
// Runs pin-change steps given on the command line, for the cases that need a
// fresh process: another board revision or sysfs directory, or a failure
// that ends the process.
//
//   attach PIN MODE   attachInterrupt(PIN, count, MODE)
//   detach PIN        detachInterrupt(PIN)
//   waiting NUMBER    wait until the handler thread sleeps on gpioNUMBER (emulator)
//   level LINE V      set BCM line LINE to V (emulator)
//   fsel LINE FN      give BCM line LINE function FN (bcm2835_gpio_fsel)
//   calls N           wait until the handler has run N times
//   starve PIN        attach PIN (both edges) with a handler that lowers the
//                     descriptor limit to 0, so the thread's next poll fails
//   hold              sleep 10 s: a failure in a pin thread ends the process first
//   cycles N PIN      N times: attach PIN (both edges), attach it again (rising), detach it
//   pulses N PIN LINE attach PIN with a handler that re-attaches it for the other
//                     edge at each call; N levels on LINE (1, 0, ...; N even), each
//                     waited for; then detach PIN
//   mark              note descriptors, mappings and address space
//   grown             print how much they grew since the mark (mappings: new ones),
//                     once threads still finishing have finished
//
// Prints "calls=N" at the end.
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hwbridge.h"
#include "hwsim/virtual_board.h"
#include "sysfs_emulator.h"

namespace {

std::atomic<int> calls{0};
void count() { ++calls; }

// The limit before starve, given back at exit: a leak check after the
// library's exit reads /proc and needs descriptors again.
struct rlimit descriptors_before = {0, 0};
void give_back_descriptors() { setrlimit(RLIMIT_NOFILE, &descriptors_before); }

void starve() {
  getrlimit(RLIMIT_NOFILE, &descriptors_before);
  std::atexit(give_back_descriptors);
  struct rlimit none = descriptors_before;
  none.rlim_cur = 0;
  setrlimit(RLIMIT_NOFILE, &none);
}

// Rising, then falling, then rising...: how a handler measures pulse widths.
int pulse_pin = 0;
void switch_edge() {
  int n = ++calls;
  attachInterrupt(pulse_pin, switch_edge, n % 2 == 1 ? DIGI_FALLING : DIGI_RISING);
}

bool wait_calls(int n) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (calls < n) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

struct Footprint {
  long descriptors = 0;
  std::vector<std::pair<unsigned long long, unsigned long long>> mappings;
  unsigned long long kib = 0;  // address space
};

Footprint footprint() {
  Footprint f;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (readdir(fds) != nullptr) ++f.descriptors;
    closedir(fds);
  }
  if (std::FILE* maps = std::fopen("/proc/self/maps", "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, maps) != nullptr) {
      unsigned long long from = 0, to = 0;
      if (std::sscanf(line, "%llx-%llx", &from, &to) == 2) {
        f.mappings.emplace_back(from, to);
        f.kib += (to - from) / 1024;
      }
    }
    std::fclose(maps);
  }
  return f;
}

// Mappings of `now` that share no address with what `then` had mapped: a
// mapping grown, shrunk or split out of one that was there is no new one
// (an allocator's arena grows so; ThreadSanitizer commits its shadow of each
// new thread stack inside its own reservation).
long new_mappings(const Footprint& then, const Footprint& now) {
  long count = 0;
  for (const auto& [from, to] : now.mappings) {
    bool overlaps = false;
    for (const auto& [was_from, was_to] : then.mappings) overlaps = overlaps || (from < was_to && was_from < to);
    count += !overlaps;
  }
  return count;
}

// The footprint once threads that are still finishing have finished (a
// handler's thread that replaced itself ends after its handler returns):
// the smallest address space seen within a second. Threads that are never
// reclaimed never settle.
Footprint settled_footprint(const Footprint& marked) {
  Footprint least = footprint();
  for (int tries = 0; tries < 100 && least.kib > marked.kib; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Footprint now = footprint();
    if (now.kib < least.kib) least = now;
  }
  return least;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = hwsim::sysfs_gpio_dir();
  Footprint marked;
  for (int i = 1; i < argc; ++i) {
    std::string step = argv[i];
    int a = i + 1 < argc ? std::atoi(argv[i + 1]) : 0;
    int b = i + 2 < argc ? std::atoi(argv[i + 2]) : 0;
    if (step == "attach") {
      attachInterrupt(a, count, static_cast<Digivalue>(b));
      i += 2;
    } else if (step == "detach") {
      detachInterrupt(a);
      i += 1;
    } else if (step == "waiting") {
      if (!hwbtest::sysfs_wait_waiting(dir, a)) return 3;
      i += 1;
    } else if (step == "level") {
      hwbtest::sysfs_set_level(dir, static_cast<unsigned>(a), b);
      i += 2;
    } else if (step == "fsel") {
      bcm2835_gpio_fsel(static_cast<unsigned char>(a), static_cast<unsigned char>(b));
      i += 2;
    } else if (step == "calls") {
      if (!wait_calls(a)) return 4;
      i += 1;
    } else if (step == "cycles") {
      for (int n = 0; n < a; ++n) {
        attachInterrupt(b, count, DIGI_BOTH);
        attachInterrupt(b, count, DIGI_RISING);
        detachInterrupt(b);
      }
      i += 2;
    } else if (step == "pulses") {
      int line = i + 3 < argc ? std::atoi(argv[i + 3]) : 0;
      pulse_pin = b;
      attachInterrupt(b, switch_edge, DIGI_RISING);
      if (!hwbtest::sysfs_wait_waiting(dir, line)) return 3;
      for (int n = 1; n <= a; ++n) {
        int before = calls;
        hwbtest::sysfs_set_level(dir, static_cast<unsigned>(line), n % 2);
        if (!wait_calls(before + 1) || !hwbtest::sysfs_wait_waiting(dir, line)) return 6;
      }
      detachInterrupt(b);
      i += 3;
    } else if (step == "mark") {
      marked = footprint();
    } else if (step == "grown") {
      Footprint now = settled_footprint(marked);
      std::printf("grown descriptors=%ld mappings=%ld kib=%llu\n", now.descriptors - marked.descriptors,
                  new_mappings(marked, now), now.kib > marked.kib ? now.kib - marked.kib : 0);
    } else if (step == "starve") {
      attachInterrupt(a, starve, DIGI_BOTH);
      i += 1;
    } else if (step == "hold") {
      std::this_thread::sleep_for(std::chrono::seconds(10));
    } else {
      std::fprintf(stderr, "unknown step %s\n", argv[i]);
      return 2;
    }
  }
  std::printf("calls=%d\n", calls.load());
  return 0;
}
