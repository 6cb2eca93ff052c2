// SPDX-License-Identifier: MIT
// The board's SoC from the kernel's device tree, and its core clock.
#include "soc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core_clock.h"
#include "device_paths.h"
#include "device_tree.h"
#include "kernel_attribute.h"

namespace hwb {

namespace {

constexpr uint32_t BCM2835_PERIPHERAL_BASE = 0x20000000;

// core_freq defaults from the Raspberry Pi's config.txt documentation: 250 MHz
// on the Pi 1 and Pi 2, 400 MHz on the Pi 3 and Zero 2 W, 500 MHz on the Pi 4.
// (A Zero runs its BCM2835 at 400 MHz and enable_uart=1 holds a Pi 3 or Pi 4
// at 250 MHz: where the kernel's figure can be read, it counts.)
struct SocName {
  const char* compatible;
  Soc soc;
  uint32_t core_clock_hz;
};
constexpr SocName SOCS[] = {
    {"brcm,bcm2835", Soc::BCM2835, 250000000},
    {"brcm,bcm2836", Soc::BCM2836, 250000000},
    {"brcm,bcm2837", Soc::BCM2837, 400000000},
    {"brcm,bcm2711", Soc::BCM2711, 500000000},
};

constexpr size_t COMPATIBLE_ROOM = 512;
constexpr size_t CLOCK_TEXT_ROOM = 32;

const SocName* soc_named(const char* name) {
  for (const SocName& s : SOCS) {
    if (std::strcmp(name, s.compatible) == 0) return &s;
  }
  return nullptr;
}

const SocName& facts_of(Soc soc) {
  for (const SocName& s : SOCS) {
    if (s.soc == soc) return s;
  }
  return SOCS[0];
}

// The first name in `compatible` (most specific first) that is one of ours.
BoardSoc decide() {
  const char* tree = device_tree_path();
  unsigned char text[COMPATIBLE_ROOM];
  long length = read_property(tree, "compatible", text, sizeof text - 1);
  if (length == NO_PROPERTY) return BoardSoc{Soc::BCM2835, BCM2835_PERIPHERAL_BASE, false};
  // A tree that names the machine in a way that cannot be read is no BCM2835 to assume.
  if (length < 0) refuse_soc("the device tree's compatible cannot be read");
  text[length] = '\0';
  const SocName* found = nullptr;
  for (long at = 0; at < length && found == nullptr;
       at += static_cast<long>(std::strlen(reinterpret_cast<char*>(text + at))) + 1) {
    found = soc_named(reinterpret_cast<char*>(text + at));
  }
  if (found == nullptr) {
    // The list as one line: its names are separated by NULs.
    for (long i = 0; i + 1 < length; ++i) {
      if (text[i] == '\0') text[i] = ' ';
    }
    char what[COMPATIBLE_ROOM + 32];
    std::snprintf(what, sizeof what, "the device tree names %s",
                  length > 0 ? reinterpret_cast<char*>(text) : "nothing");
    refuse_soc(what);
  }
  uint32_t base = 0;
  if (!peripheral_base_from(tree, &base)) {
    char what[64];
    std::snprintf(what, sizeof what, "%s with no peripheral base in soc/ranges", found->compatible);
    refuse_soc(what);
  }
  return BoardSoc{found->soc, base, true};
}

}  // namespace

const BoardSoc& board_soc() {
  static const BoardSoc soc = decide();
  return soc;
}

void refuse_soc(const char* found) {
  std::fprintf(stderr, "hwbridge: unsupported SoC: %s (supported: BCM2835, BCM2836, BCM2837, BCM2711)\n", found);
  std::exit(1);
}

// The file holds the rate in Hz and a line end.
uint32_t core_clock_hz() {
  uint32_t fallback = facts_of(board_soc().soc).core_clock_hz;
  char text[CLOCK_TEXT_ROOM] = "";
  if (!read_attribute(core_clock_path(), text, sizeof text)) return fallback;
  char* end = nullptr;
  unsigned long long hz = text[0] >= '0' && text[0] <= '9' ? std::strtoull(text, &end, 10) : 0;
  if (hz == 0 || hz > UINT32_MAX || *end != '\0') return fallback;
  return static_cast<uint32_t>(hz);
}

}  // namespace hwb
