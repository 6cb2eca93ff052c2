// SPDX-License-Identifier: MIT
#include "board_clock.h"

#include <chrono>

namespace hwsim {

namespace {

// Measures microseconds from a single steady-clock instant, fixed by whichever of
// start_board_clock and now_us runs first, so all readings share one origin.
std::chrono::steady_clock::time_point start() {
  static const std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
  return t0;
}

}  // namespace

void start_board_clock() { (void)start(); }

uint64_t now_us() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start()).count());
}

}  // namespace hwsim
