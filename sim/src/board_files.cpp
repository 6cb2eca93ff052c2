// SPDX-License-Identifier: MIT
#include "board_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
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
    case Soc::BCM2837: return {0x7E000000, 0x3F000000, 0x01000000, 0x40000000, 0x40000000, 0x00001000};
    case Soc::BCM2711:
      return {0x7E000000, 0x0,        0xFE000000, 0x01800000, 0x7C000000, 0x0,
              0xFC000000, 0x02000000, 0x40000000, 0x0,        0xFF800000, 0x00800000};
    case Soc::BCM2712: return {0x7C000000, 0x10, 0x7C000000, 0x04000000};
  }
  return {};
}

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

void write_device_tree(const std::string& tree, const BoardKind& b, bool enable_uart) {
  mkdir(tree.c_str(), 0755);
  mkdir((tree + "/soc").c_str(), 0755);
  write_whole_file(tree + "/compatible", std::string(b.compatible) + '\0' + soc_compatible() + '\0');
  write_whole_file(tree + "/model", std::string(b.model) + '\0');
  write_whole_file(tree + "/#address-cells", tree_cells({two_cell_root(b.soc) ? 2u : 1u}));
  write_whole_file(tree + "/#size-cells", tree_cells({1}));
  write_whole_file(tree + "/soc/#address-cells", tree_cells({1}));
  write_whole_file(tree + "/soc/#size-cells", tree_cells({1}));
  write_whole_file(tree + "/soc/ranges", tree_cells(soc_ranges(b.soc)));
  write_uarts(tree + "/soc", b, enable_uart);
}

// The Bluetooth chip's end of the PL011: a terminal whose other side the
// board holds for good and never reads.
std::string bluetooth_port() {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("hwbridge-sim: cannot make the Bluetooth's UART");
    std::exit(2);
  }
  return ptsname(master);
}

}  // namespace

BoardFiles make_board_files(const std::string& uart, bool enable_uart) {
  const BoardKind* b = board_kind();
  if (b == nullptr) return BoardFiles{"", "", uart};
  std::string name = make_own_dir("/tmp/hwbbXXXXXX");
  if (name.empty()) {
    std::perror("hwbridge-sim: cannot make the board's files");
    std::exit(2);
  }
  BoardFiles files{name + "/device-tree", name + "/serial0", uart};
  write_device_tree(files.device_tree, *b, enable_uart);
  bool header_uart = !b->bluetooth_on_pl011 || enable_uart;
  if (!header_uart || symlink(uart.c_str(), files.serial0.c_str()) != 0) files.serial0.clear();
  // Where the PL011 serves Bluetooth, ttyAMA0 is not the header's.
  if (b->bluetooth_on_pl011) files.pl011 = bluetooth_port();
  return files;
}

}  // namespace hwsim
