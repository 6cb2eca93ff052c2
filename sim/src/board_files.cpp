// SPDX-License-Identifier: MIT
#include "board_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "board_kind.h"
#include "made_files.h"
#include "tree_cells.h"

namespace hwsim {

namespace {

// soc/ranges of each SoC's tree, with its root's address cells: bus address,
// physical address, size.
std::vector<uint32_t> soc_ranges(Soc soc) {
  switch (soc) {
    case Soc::BCM2835: return {0x7E000000, 0x20000000, 0x02000000};
    case Soc::BCM2836:
    // Two entries of three cells each, since this root has one address cell.
    case Soc::BCM2837: return {0x7E000000, 0x3F000000, 0x01000000, 0x40000000, 0x40000000, 0x00001000};
    case Soc::BCM2711:
      // Three entries of four cells: the root has two address cells, so each physical address is a
      // high and a low word, here 0x0 and 0xFE000000.
      return {0x7E000000, 0x0,        0xFE000000, 0x01800000, 0x7C000000, 0x0,
              0xFC000000, 0x02000000, 0x40000000, 0x0,        0xFF800000, 0x00800000};
    case Soc::BCM2712: return {0x7C000000, 0x10, 0x7C000000, 0x04000000};
  }
  return {};
}

// Must agree with soc_ranges: a reader splits soc/ranges by this cell count, so a mismatch would
// shift each field after the first physical address.
bool two_cell_root(Soc soc) { return soc == Soc::BCM2711 || soc == Soc::BCM2712; }

// A node with its compatible and status.
void write_node(const std::string& node, const char* compatible, bool okay) {
  mkdir(node.c_str(), 0755);
  write_whole_file(node + "/compatible", std::string(compatible) + '\0');
  write_whole_file(node + "/status", okay ? std::string("okay", 5) : std::string("disabled", 9));
}

// The PL011 (with the Bluetooth chip as its child where it serves one) and
// the mini UART, which the firmware enables with enable_uart=1 where it is
// the header's.
void write_uarts(const std::string& soc, const BoardKind& b, bool enable_uart) {
  write_node(soc + "/serial@7e201000", "arm,pl011", true);
  if (b.bluetooth_on_pl011) write_node(soc + "/serial@7e201000/bluetooth", "brcm,bcm43438-bt", true);
  write_node(soc + "/serial@7e215040", "brcm,bcm2835-aux-uart", b.bluetooth_on_pl011 && enable_uart);
}

// The RP1's UART0 (the header's, on with config.txt's dtparam=uart0=on) and
// the SoC's UART10 (the debug connector's) with the aliases that name them:
// the PL011 driver numbers each by its serialN alias, ttyAMA0 and ttyAMA10.
// The Bluetooth chip is on the SoC's UART A.
constexpr const char* RP1_UART0 = "/axi/pcie@120000/rp1/serial@30000";
constexpr const char* DEBUG_UART = "/soc/serial@7d001000";

void write_rp1_uarts(const std::string& tree, bool uart0) {
  for (const char* dir : {"/axi", "/axi/pcie@120000", "/axi/pcie@120000/rp1", "/aliases"}) {
    mkdir((tree + dir).c_str(), 0755);
  }
  write_node(tree + RP1_UART0, "arm,pl011-axi", uart0);
  write_node(tree + DEBUG_UART, "arm,pl011", true);
  write_node(tree + "/soc/serial@7d50c000", "arm,pl011", true);
  write_node(tree + "/soc/serial@7d50c000/bluetooth", "brcm,bcm43438-bt", true);
  for (const auto& [alias, node] : {std::pair{"serial0", RP1_UART0}, std::pair{"uart0", RP1_UART0},
                                    std::pair{"serial10", DEBUG_UART}, std::pair{"uart10", DEBUG_UART}}) {
    write_whole_file(tree + "/aliases/" + alias, std::string(node) + '\0');
  }
}

void write_device_tree(const std::string& tree, const BoardKind& b, bool enable_uart, bool uart0) {
  mkdir(tree.c_str(), 0755);
  mkdir((tree + "/soc").c_str(), 0755);
  write_whole_file(tree + "/compatible", std::string(b.compatible) + '\0' + soc_compatible() + '\0');
  write_whole_file(tree + "/model", std::string(b.model) + '\0');
  write_whole_file(tree + "/#address-cells", tree_cells({two_cell_root(b.soc) ? 2u : 1u}));
  write_whole_file(tree + "/#size-cells", tree_cells({1}));
  write_whole_file(tree + "/soc/#address-cells", tree_cells({1}));
  write_whole_file(tree + "/soc/#size-cells", tree_cells({1}));
  write_whole_file(tree + "/soc/ranges", tree_cells(soc_ranges(b.soc)));
  if (b.soc == Soc::BCM2712) {
    write_rp1_uarts(tree, uart0);
  } else {
    write_uarts(tree + "/soc", b, enable_uart);
  }
}

// A UART whose far end is no header pin (the Bluetooth chip's, the debug
// connector's): a terminal whose other side the board holds for good and
// never reads.
std::string unheard_port() {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("hwbridge-sim: cannot make a UART off the header");
    std::exit(2);
  }
  return ptsname(master);
}

// The Pi 5 family's: serial0 links to the debug connector's UART, as
// Raspberry Pi OS links it there; ttyAMA0 is the header's while UART0 is on,
// else a name that leads nowhere.
void make_rp1_ports(BoardFiles& files, const std::string& dir, const std::string& uart, bool uart0) {
  files.pl011 = uart0 ? uart : dir + "/ttyAMA0";
  if (symlink(unheard_port().c_str(), files.serial0.c_str()) != 0) files.serial0.clear();
}

}  // namespace

BoardFiles make_board_files(const std::string& uart, bool enable_uart, bool uart0) {
  const BoardKind* b = board_kind();
  if (b == nullptr) return BoardFiles{"", "", uart};
  std::string name = make_own_dir("/tmp/hwbbXXXXXX");
  if (name.empty()) {
    std::perror("hwbridge-sim: cannot make the board's files");
    std::exit(2);
  }
  BoardFiles files{name + "/device-tree", name + "/serial0", uart};
  write_device_tree(files.device_tree, *b, enable_uart, uart0);
  if (b->soc == Soc::BCM2712) {
    make_rp1_ports(files, name, uart, uart0);
    return files;
  }
  bool header_uart = !b->bluetooth_on_pl011 || enable_uart;
  if (!header_uart || symlink(uart.c_str(), files.serial0.c_str()) != 0) files.serial0.clear();
  // Where the PL011 serves Bluetooth, ttyAMA0 is not the header's.
  if (b->bluetooth_on_pl011) files.pl011 = unheard_port();
  return files;
}

}  // namespace hwsim
