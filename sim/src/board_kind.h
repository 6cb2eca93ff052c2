// SPDX-License-Identifier: MIT
// Which Raspberry Pi the virtual board is (HWBRIDGE_SIM_BOARD): its SoC and
// where that SoC's peripherals sit, what its kernel shows (cpuinfo, device
// tree, the header UART's name, the GPIO chip in sysfs) and its pull
// registers. Without the setting it is the board it has always been: a
// BCM2835 Model B revision 2 on a kernel without a device tree.
#ifndef HWSIM_BOARD_KIND_H
#define HWSIM_BOARD_KIND_H

#include <cstdint>
#include <string>

namespace hwsim {

enum class Soc { BCM2835, BCM2836, BCM2837, BCM2711, BCM2712 };

struct BoardKind {
  const char* name;        // as HWBRIDGE_SIM_BOARD names it
  const char* model;       // the device tree's model
  const char* compatible;  // the board's own name in the device tree, before the SoC's
  Soc soc;
  const char* revision;     // the code a 32-bit kernel shows in cpuinfo
  bool bluetooth_on_pl011;  // the header UART (serial0) is the mini UART, ttyS0
  int sysfs_base;           // the SoC's GPIO chip in sysfs numbering
};

// Chosen once from the settings; null for the default board.
void choose_board(const std::string& name, const std::string& kernel);
const BoardKind* board_kind();
bool kernel_64_bit();

// The names of the boards, for messages and documents.
std::string board_names();

// Facts of the board's SoC. The default board is a BCM2835.
uint32_t peripheral_base();
bool pulls_per_line();          // BCM2711: two bits a line; else GPPUD
const char* soc_compatible();   // "brcm,bcm2835", ...
const char* gpio_chip_label();  // "pinctrl-bcm2835", ...
int gpio_chip_lines();          // 54, or 58 on the BCM2711

// The cpuinfo the board's kernel shows.
std::string generated_cpuinfo();

}  // namespace hwsim

#endif
