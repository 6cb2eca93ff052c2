// SPDX-License-Identifier: MIT
#include "board_kind.h"

#include "settings.h"

namespace hwsim {

namespace {

// Revision codes and models as each board's kernel gives them; sysfs bases
// as kernels of their time number the SoC's chip (from 0 on the oldest, 458
// and 454 below 512 on 6.1, 512 up from 6.6).
// clang-format off
constexpr BoardKind BOARDS[] = {
    {"pi1b-rev1", "Raspberry Pi Model B Rev 1", "raspberrypi,model-b", Soc::BCM2835, "0002", false, 0},
    {"pi1b", "Raspberry Pi Model B Rev 2", "raspberrypi,model-b", Soc::BCM2835, "000e", false, 0},
    {"pi1a+", "Raspberry Pi Model A Plus Rev 1.1", "raspberrypi,model-a-plus", Soc::BCM2835, "900021", false, 0},
    {"pi1b+", "Raspberry Pi Model B Plus Rev 1.2", "raspberrypi,model-b-plus", Soc::BCM2835, "900032", false, 0},
    {"zero", "Raspberry Pi Zero Rev 1.3", "raspberrypi,model-zero", Soc::BCM2835, "900093", false, 512},
    {"zero-w", "Raspberry Pi Zero W Rev 1.1", "raspberrypi,model-zero-w", Soc::BCM2835, "9000c1", true, 512},
    {"pi2", "Raspberry Pi 2 Model B Rev 1.1", "raspberrypi,2-model-b", Soc::BCM2836, "a01041", false, 458},
    {"pi2-1.2", "Raspberry Pi 2 Model B Rev 1.2", "raspberrypi,2-model-b", Soc::BCM2837, "a22042", false, 458},
    {"pi3", "Raspberry Pi 3 Model B Rev 1.2", "raspberrypi,3-model-b", Soc::BCM2837, "a02082", true, 458},
    {"pi3b+", "Raspberry Pi 3 Model B Plus Rev 1.3", "raspberrypi,3-model-b-plus", Soc::BCM2837, "a020d3", true, 458},
    {"pi3a+", "Raspberry Pi 3 Model A Plus Rev 1.0", "raspberrypi,3-model-a-plus", Soc::BCM2837, "9020e0", true, 458},
    {"zero2w", "Raspberry Pi Zero 2 W Rev 1.0", "raspberrypi,model-zero-2-w", Soc::BCM2837, "902120", true, 512},
    {"pi4", "Raspberry Pi 4 Model B Rev 1.1", "raspberrypi,4-model-b", Soc::BCM2711, "c03111", true, 454},
    {"pi5", "Raspberry Pi 5 Model B Rev 1.0", "raspberrypi,5-model-b", Soc::BCM2712, "c04170", true, 512},
    {"pi500", "Raspberry Pi 500 Rev 1.0", "raspberrypi,500", Soc::BCM2712, "d04190", true, 512},
    {"cm5", "Raspberry Pi Compute Module 5 Rev 1.0", "raspberrypi,5-compute-module", Soc::BCM2712, "d04180", true, 512},
};
// clang-format on

struct SocFacts {
  Soc soc;
  const char* compatible;
  // Physical address where the peripherals start; except on the BCM2712 it matches the physical
  // side of a soc/ranges entry in board_files.cpp.
  uint32_t base;
  const char* chip_label;
  int chip_lines;
  const char* cpu_part;  // the CPU's part number and revision in cpuinfo
  // Appears in the "CPU revision" line and, for a 32-bit kernel on any SoC but the BCM2835, in the
  // model name as well.
  int cpu_revision;
};

// The BCM2712's header is on the RP1 chip, not at bus address 0x7E000000
// (its soc/ranges maps that far above 4 GiB): the library reaches it only
// through the kernel's nodes, and its blocks' models sit at the BCM2835's
// place, where nothing maps them.
constexpr SocFacts SOCS[] = {
    {Soc::BCM2835, "brcm,bcm2835", 0x20000000, "pinctrl-bcm2835", 54, "0xb76", 7},
    {Soc::BCM2836, "brcm,bcm2836", 0x3F000000, "pinctrl-bcm2835", 54, "0xc07", 5},
    {Soc::BCM2837, "brcm,bcm2837", 0x3F000000, "pinctrl-bcm2835", 54, "0xd03", 4},
    {Soc::BCM2711, "brcm,bcm2711", 0xFE000000, "pinctrl-bcm2711", 58, "0xd08", 3},
    {Soc::BCM2712, "brcm,bcm2712", 0x20000000, "pinctrl-rp1", 54, "0xd0b", 1},
};

// The initial values describe the default board: no table entry and a 32-bit kernel.
struct Chosen {
  const BoardKind* board = nullptr;
  bool kernel_64 = false;
};

// A static inside the function is built on first call, so the choice can be asked for whatever the
// order in which static objects are initialised.
Chosen& chosen() {
  static Chosen c;
  return c;
}

// Looks up the row of the chosen board's SoC, taking the BCM2835 when no board was chosen. The row
// is found by its soc field, so only the first row's place matters: it is the fallback for a SoC
// without a row.
const SocFacts& soc_facts() {
  Soc soc = board_kind() != nullptr ? board_kind()->soc : Soc::BCM2835;
  for (const SocFacts& s : SOCS) {
    if (s.soc == soc) return s;
  }
  return SOCS[0];
}

// The default board's: a Model B revision 2, 512 MB.
constexpr const char* DEFAULT_CPUINFO =
    "processor\t: 0\n"
    "model name\t: ARMv6-compatible processor rev 7 (v6l)\n"
    "BogoMIPS\t: 697.95\n"
    "Features\t: half thumb fastmult vfp edsp java tls\n"
    "CPU implementer\t: 0x41\n"
    "CPU architecture: 7\n"
    "CPU variant\t: 0x0\n"
    "CPU part\t: 0xb76\n"
    "CPU revision\t: 7\n"
    "\n"
    "Hardware\t: BCM2835\n"
    "Revision\t: 000e\n"
    "Serial\t\t: 00000000c0ffee00\n";

}  // namespace

// Settles the board before the kernel, because whether a 64-bit kernel is allowed depends on the
// board's SoC. Must run before anything that reads the choice: peripheral_base or
// generated_cpuinfo called earlier would answer for the default board.
void choose_board(const std::string& name, const std::string& kernel) {
  Chosen& c = chosen();
  if (!name.empty()) {
    for (const BoardKind& b : BOARDS) {
      // The name must match exactly, case included. The pointer stays valid because BOARDS has
      // static storage.
      if (name == b.name) c.board = &b;
    }
    if (c.board == nullptr)
      bad_setting("HWBRIDGE_SIM_BOARD", "unknown board '" + name + "' (one of: " + board_names() + ")");
  }
  // An empty setting means a 32-bit kernel, so kernel_64 keeps its initial false.
  if (kernel.empty() || kernel == "32") return;
  if (kernel != "64") bad_setting("HWBRIDGE_SIM_KERNEL", "unknown value '" + kernel + "' (one of: 32, 64)");
  // The default board has a null pointer here and counts as a BCM2835, so "64" without a board
  // name is refused, as it is for "pi2".
  if (c.board == nullptr || c.board->soc == Soc::BCM2835 || c.board->soc == Soc::BCM2836) {
    bad_setting("HWBRIDGE_SIM_KERNEL", "a 64-bit kernel needs a board with a 64-bit CPU (HWBRIDGE_SIM_BOARD)");
  }
  c.kernel_64 = true;
}

const BoardKind* board_kind() { return chosen().board; }
bool kernel_64_bit() { return chosen().kernel_64; }

// Joins the names in table order with a comma only between them, giving "pi1b-rev1, pi1b, pi1a+"
// and so on; a new row in BOARDS shows up in the error message by itself.
std::string board_names() {
  std::string names;
  for (const BoardKind& b : BOARDS) names += names.empty() ? b.name : std::string(", ") + b.name;
  return names;
}

uint32_t peripheral_base() { return soc_facts().base; }
// True for the BCM2711 alone; the BCM2712 and the default board answer false.
bool pulls_per_line() { return soc_facts().soc == Soc::BCM2711; }
const char* soc_compatible() { return soc_facts().compatible; }
const char* gpio_chip_label() { return soc_facts().chip_label; }
int gpio_chip_lines() { return soc_facts().chip_lines; }

// A 32-bit kernel of the Raspberry Pi's shows Hardware, Revision, Serial and
// Model; Debian's 64-bit kernel none of them.
std::string generated_cpuinfo() {
  const BoardKind* b = board_kind();
  // The default board keeps its fixed text, which has no Model line.
  if (b == nullptr) return DEFAULT_CPUINFO;
  const SocFacts& s = soc_facts();
  // The part both kernels share. Its closing blank line ends the processor block, so Hardware and
  // the lines after it stand apart.
  std::string cpu = std::string("CPU implementer\t: 0x41\nCPU architecture: ") + (kernel_64_bit() ? "8" : "7") +
                    "\nCPU variant\t: 0x0\nCPU part\t: " + s.cpu_part +
                    "\nCPU revision\t: " + std::to_string(s.cpu_revision) + "\n\n";
  // Returns before the Revision line is added. read_board_revision then finds none and, as a board
  // is chosen, takes revision 2.
  if (kernel_64_bit()) return "processor\t: 0\nBogoMIPS\t: 38.40\nFeatures\t: fp asimd evtstrm crc32 cpuid\n" + cpu;
  // For "pi2" this gives "ARMv7 Processor rev 5 (v7l)", from the revision 5 in its SOCS row.
  std::string name = s.soc == Soc::BCM2835 ? "ARMv6-compatible processor rev 7 (v6l)"
                                           : "ARMv7 Processor rev " + std::to_string(s.cpu_revision) + " (v7l)";
  // Hardware reads BCM2835 on every SoC, so it does not tell boards apart; the Revision code and
  // Model do. The code feeds read_board_revision: "0002" of "pi1b-rev1" makes a revision 1 board,
  // while "900021" has bit 23 set and makes revision 2.
  return "processor\t: 0\nmodel name\t: " + name +
         "\nBogoMIPS\t: 38.40\nFeatures\t: half thumb fastmult vfp edsp tls\n" + cpu +
         "Hardware\t: BCM2835\nRevision\t: " + b->revision + "\nSerial\t\t: 00000000c0ffee00\nModel\t\t: " + b->model +
         "\n";
}

}  // namespace hwsim
