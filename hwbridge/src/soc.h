// SPDX-License-Identifier: MIT
// Which SoC the board has and where its peripherals sit. Its core clock is
// core_clock.h's.
#ifndef HWBRIDGE_SOC_H
#define HWBRIDGE_SOC_H

#include <cstdint>

namespace hwb {

enum class Soc { BCM2835, BCM2836, BCM2837, BCM2711, BCM2712 };

struct BoardSoc {
  Soc soc;
  uint32_t peripheral_base;  // physical address of bus address 0x7E000000; 0 on the BCM2712
  bool described;            // named by the device tree; false: no tree, named by the revision code
};

// Decided at the first call, from the device tree (compatible and
// soc/ranges). A tree that names none of the five SoCs, or gives no base,
// ends the process with status 1: the first call comes before any mapping.
// Without a device tree the revision code's processor field names the SoC
// (an old-style code, or none, a BCM2835), at the base its tree would give;
// a processor past the BCM2712 is refused, with a tree or without. The
// BCM2712 has no base: its header is on the RP1 chip, reached only through
// the kernel.
const BoardSoc& board_soc();

inline uint32_t peripheral_base() { return board_soc().peripheral_base; }

// The SoC's pull registers: GPPUD with its clock registers, or the BCM2711's
// two bits a line.
inline bool pulls_per_line() { return board_soc().soc == Soc::BCM2711; }

// The label of the kernel's driver of the header's GPIO lines, as the GPIO
// character device and sysfs show it: "pinctrl-bcm2835", "pinctrl-bcm2711"
// or "pinctrl-rp1".
const char* gpio_chip_label();

// "hwbridge: unsupported SoC: <found> (...)" on standard error, then status 1.
[[noreturn]] void refuse_soc(const char* found);

}  // namespace hwb

#endif
