// SPDX-License-Identifier: MIT
// The core clock, which the BSC and SPI0 clock dividers divide, and the
// dividers that the Arduino-style settings work out from it.
#ifndef HWBRIDGE_CORE_CLOCK_H
#define HWBRIDGE_CORE_CLOCK_H

#include <cstdint>

namespace hwb {

// The core (VPU) clock in Hz: the kernel's figure when it can be read
// (debugfs), else the firmware's (its mailbox), else the board's default
// (core_clock.cpp). The one place that knows it.
uint32_t core_clock_hz();

// The smallest even divider of the core clock that gives no more than `hz`,
// up to `slowest` (itself even); 0 Hz asks for the slowest. Even,
// because both controllers drop the lowest bit of their divider.
inline uint32_t even_divider(uint32_t hz, uint32_t slowest) {
  if (hz == 0) return slowest;
  uint32_t core = core_clock_hz();
  uint32_t divider = core / hz + (core % hz != 0 ? 1 : 0);
  divider += divider & 1;  // at least 2: hz is at most the whole clock's
  return divider > slowest ? slowest : divider;
}

}  // namespace hwb

#endif
