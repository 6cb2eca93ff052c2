// Runs pin-change steps given on the command line, for the cases that need a
// fresh process: another board revision or sysfs directory, or a failure
// that ends the process.
//
//   attach PIN MODE   attachInterrupt(PIN, count, MODE)
//   detach PIN        detachInterrupt(PIN)
//   waiting NUMBER    wait until the handler thread sleeps on gpioNUMBER (emulator)
//   level LINE V      set BCM line LINE to V (emulator)
//   calls N           wait until the handler has run N times
//   interrupt PIN     signal the pin's thread until something ends the process
//   hold              sleep 10 s: a failure in a pin thread ends the process first
//
// Prints "calls=N" at the end.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "hwbridge.h"
#include "hwsim/virtual_board.h"
#include "sysfs_emulator.h"

namespace {

std::atomic<int> calls{0};
void count() { ++calls; }
void ignore(int) {}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = hwsim::sysfs_gpio_dir();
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
    } else if (step == "calls") {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (calls < a) {
        if (std::chrono::steady_clock::now() > deadline) return 4;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      i += 1;
    } else if (step == "interrupt") {
      // poll is never restarted after a handled signal, so it fails with EINTR.
      struct sigaction action = {};
      action.sa_handler = ignore;
      sigaction(SIGUSR1, &action, nullptr);
      for (int tries = 0; tries < 500; ++tries) {
        pthread_kill(*getThreadIdFromPin(a), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      return 5;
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
