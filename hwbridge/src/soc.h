// SPDX-License-Identifier: MIT
// Which SoC the board has and where its peripherals sit. Its core clock is
// core_clock.h's.
#ifndef HWBRIDGE_SOC_H
#define HWBRIDGE_SOC_H

#include <cstdint>

namespace hwb {

enum class Soc { BCM2835, BCM2836, BCM2837, BCM2711 };

struct BoardSoc {
  Soc soc;
  uint32_t peripheral_base;  // physical address of bus address 0x7E000000
  bool described;            // named by the device tree; false: no tree, named by the revision code
};

// Decided at the first call, from the device tree (compatible and
// soc/ranges). A tree that names none of the four SoCs, or gives no base,
// ends the process with status 1: the first call comes before any mapping.
// Without a device tree the revision code's processor field names the SoC
// (an old-style code, or none, a BCM2835), at the base its tree would give;
// a processor past the BCM2711 is refused, with a tree or without.
const BoardSoc& board_soc();

inline uint32_t peripheral_base() { return board_soc().peripheral_base; }

// The SoC's pull registers: GPPUD with its clock registers, or the BCM2711's
// two bits a line.
inline bool pulls_per_line() { return board_soc().soc == Soc::BCM2711; }

// "hwbridge: unsupported SoC: <found> (...)" on standard error, then status 1.
[[noreturn]] void refuse_soc(const char* found);

}  // namespace hwb

#endif
