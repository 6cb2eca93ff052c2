// SPDX-License-Identifier: MIT
// The kernel's files of a board chosen by HWBRIDGE_SIM_BOARD, in a directory
// of their own: the device tree the library reads (compatible, model, the
// cell counts, soc/ranges and the UARTs' nodes) and /dev/serial0, the
// header UART's name (the debug connector's on a BCM2712).
#ifndef HWSIM_BOARD_FILES_H
#define HWSIM_BOARD_FILES_H

#include <string>

namespace hwsim {

struct BoardFiles {
  std::string device_tree;  // in place of /proc/device-tree; empty: none
  std::string serial0;      // in place of /dev/serial0; empty: none
  std::string pl011;        // in place of /dev/ttyAMA0
};

// `uart` is the device that the header's UART is on. The default board has
// no device tree and no serial0, and its ttyAMA0 is `uart`. On a board whose
// PL011 serves Bluetooth, `enable_uart` (config.txt's) turns the mini UART
// on for the header: without it there is no serial0. On a BCM2712 board
// serial0 is the debug connector's UART, and `uart0` (config.txt's
// dtparam=uart0) puts the header's UART at ttyAMA0.
BoardFiles make_board_files(const std::string& uart, bool enable_uart, bool uart0);

}  // namespace hwsim

#endif
