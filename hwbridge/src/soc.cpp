// SPDX-License-Identifier: MIT
// The board's SoC from the kernel's device tree, or its revision code.
#include "soc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "device_paths.h"
#include "device_tree.h"
#include "revision_code.h"

namespace hwb {

namespace {

// Without a device tree the base is the one each SoC's tree gives.
struct SocFacts {
  Soc soc;
  uint32_t base;
};
constexpr SocFacts SOCS[] = {
    {Soc::BCM2835, 0x20000000}, {Soc::BCM2836, 0x3F000000}, {Soc::BCM2837, 0x3F000000},
    {Soc::BCM2711, 0xFE000000}, {Soc::BCM2712, 0},
};

// The SoCs by their names in a device tree's compatible, the upstream
// kernel's and those the Raspberry Pi kernels gave until 2019.
struct SocName {
  const char* compatible;
  Soc soc;
};
constexpr SocName NAMES[] = {
    {"brcm,bcm2835", Soc::BCM2835}, {"brcm,bcm2836", Soc::BCM2836}, {"brcm,bcm2837", Soc::BCM2837},
    {"brcm,bcm2711", Soc::BCM2711}, {"brcm,bcm2708", Soc::BCM2835}, {"brcm,bcm2709", Soc::BCM2836},
    {"brcm,bcm2710", Soc::BCM2837}, {"brcm,bcm2838", Soc::BCM2711}, {"brcm,bcm2712", Soc::BCM2712},
};

constexpr size_t COMPATIBLE_ROOM = 512;

const SocName* soc_named(const char* name) {
  for (const SocName& s : NAMES) {
    if (std::strcmp(name, s.compatible) == 0) return &s;
  }
  return nullptr;
}

const SocFacts& facts_of(Soc soc) {
  for (const SocFacts& s : SOCS) {
    if (s.soc == soc) return s;
  }
  return SOCS[0];
}

// A new-style revision code whose processor field (0 to 4: the SoCs in the
// order of SOCS) names a later one, past the Pi 5's BCM2712, is refused.
void refuse_later_processor() {
  const CpuinfoRevision& cpuinfo = cpuinfo_revision();
  unsigned long processor = processor_of(cpuinfo.code);
  if (!cpuinfo.has_code || !new_style(cpuinfo.code) || processor < std::size(SOCS)) return;
  char what[64];
  std::snprintf(what, sizeof what, "revision code %lx names processor %lu", cpuinfo.code, processor);
  refuse_soc(what);
}

// The SoC a new-style code names; old-style codes are all BCM2835 boards, and
// so is a board whose code cannot be read.
Soc soc_of_revision_code() {
  refuse_later_processor();
  const CpuinfoRevision& cpuinfo = cpuinfo_revision();
  return cpuinfo.has_code && new_style(cpuinfo.code) ? SOCS[processor_of(cpuinfo.code)].soc : Soc::BCM2835;
}

// The first name in `compatible` (most specific first) that is one of ours.
BoardSoc decide() {
  const char* tree = device_tree_path();
  unsigned char text[COMPATIBLE_ROOM];
  long length = read_property(tree, "compatible", text, sizeof text - 1);
  // No tree (a kernel older than it, or a container that hides it): the
  // revision code says which SoC, and its tree's base is the one.
  if (length == NO_PROPERTY) {
    Soc soc = soc_of_revision_code();
    return BoardSoc{soc, facts_of(soc).base, false};
  }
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
  // The RP1's blocks are behind PCIe, at no place of soc/ranges: the kernel
  // path needs none.
  if (found->soc == Soc::BCM2712) {
    refuse_later_processor();
    return BoardSoc{Soc::BCM2712, 0, true};
  }
  uint64_t base = 0;
  if (!peripheral_base_from(tree, &base)) {
    char what[64];
    std::snprintf(what, sizeof what, "%s with no peripheral base in soc/ranges", found->compatible);
    refuse_soc(what);
  }
  // A BCM2711 in its high-peripheral mode (arm_peri_high): past what the
  // blocks' records hold.
  if (base > UINT32_MAX) {
    char what[96];
    std::snprintf(what, sizeof what, "%s with its peripherals above 4 GiB (at %#llx)", found->compatible,
                  static_cast<unsigned long long>(base));
    refuse_soc(what);
  }
  // The tree names the SoC; a code that names a later one is still refused.
  refuse_later_processor();
  return BoardSoc{found->soc, static_cast<uint32_t>(base), true};
}

}  // namespace

const BoardSoc& board_soc() {
  static const BoardSoc soc = decide();
  return soc;
}

const char* gpio_chip_label() {
  switch (board_soc().soc) {
    case Soc::BCM2711: return "pinctrl-bcm2711";
    case Soc::BCM2712: return "pinctrl-rp1";
    default: return "pinctrl-bcm2835";
  }
}

void refuse_soc(const char* found) {
  std::fprintf(stderr, "hwbridge: unsupported SoC: %s (supported: BCM2835, BCM2836, BCM2837, BCM2711)\n", found);
  std::exit(1);
}

}  // namespace hwb
