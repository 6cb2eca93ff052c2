// SPDX-License-Identifier: MIT
// The core clock: the kernel's figure, else the firmware's, else the one the
// board's firmware runs by default.
#include "core_clock.h"

#include <cstdlib>

#include "device_paths.h"
#include "device_tree.h"
#include "kernel_attribute.h"
#include "mailbox.h"
#include "revision_code.h"
#include "soc.h"

namespace hwb {

namespace {

constexpr uint32_t MHZ = 1000000;
constexpr size_t CLOCK_TEXT_ROOM = 32;

// core_freq as the firmware sets it, from the Raspberry Pi's config.txt
// documentation: by SoC 250 MHz on the Pi 1 and Pi 2, 400 MHz on the Pi 3
// and Zero 2 W, 500 MHz on the Pi 4, Pi 400 and CM4...
struct SocClock {
  Soc soc;
  uint32_t hz;
};
constexpr SocClock SOC_CLOCKS[] = {
    {Soc::BCM2835, 250 * MHZ},
    {Soc::BCM2836, 250 * MHZ},
    {Soc::BCM2837, 400 * MHZ},
    {Soc::BCM2711, 500 * MHZ},
};

// ... but by board where a new-style revision code's type field names one
// that runs otherwise: the Zero and Zero W, BCM2835s at 400 MHz, and the
// Pi 2 B, 250 MHz also in its BCM2837 version 1.2.
struct BoardClock {
  unsigned long type;
  uint32_t hz;
};
constexpr BoardClock BOARD_CLOCKS[] = {
    {0x04, 250 * MHZ},  // Pi 2 B
    {0x09, 400 * MHZ},  // Zero
    {0x0C, 400 * MHZ},  // Zero W
};

// The mini UART's baud rate is divided from the core clock: with it enabled
// (enable_uart=1 where it is the header's UART) the firmware holds the core
// at 250 MHz.
constexpr const char* MINI_UART_NODE = "soc/serial@7e215040";
constexpr uint32_t MINI_UART_CORE_HZ = 250 * MHZ;

uint32_t default_core_clock_hz() {
  if (node_enabled(device_tree_path(), MINI_UART_NODE)) return MINI_UART_CORE_HZ;
  const CpuinfoRevision& cpuinfo = cpuinfo_revision();
  if (cpuinfo.has_code && new_style(cpuinfo.code)) {
    for (const BoardClock& b : BOARD_CLOCKS) {
      if (board_type_of(cpuinfo.code) == b.type) return b.hz;
    }
  }
  for (const SocClock& s : SOC_CLOCKS) {
    if (s.soc == board_soc().soc) return s.hz;
  }
  return SOC_CLOCKS[0].hz;
}

// debugfs's file holds the rate in Hz and a line end.
bool kernel_core_clock_hz(uint32_t* hz) {
  char text[CLOCK_TEXT_ROOM] = "";
  if (!read_attribute(core_clock_path(), text, sizeof text)) return false;
  char* end = nullptr;
  unsigned long long rate = text[0] >= '0' && text[0] <= '9' ? std::strtoull(text, &end, 10) : 0;
  if (rate == 0 || rate > UINT32_MAX || *end != '\0') return false;
  *hz = static_cast<uint32_t>(rate);
  return true;
}

}  // namespace

uint32_t core_clock_hz() {
  uint32_t hz = 0;
  if (kernel_core_clock_hz(&hz) || firmware_core_clock_hz(&hz)) return hz;
  return default_core_clock_hz();
}

}  // namespace hwb
