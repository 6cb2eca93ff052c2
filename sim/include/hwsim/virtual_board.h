// SPDX-License-Identifier: MIT
// The virtual board's bring-up, and the files it offers in place of the real
// board's.
#ifndef HWSIM_VIRTUAL_BOARD_H
#define HWSIM_VIRTUAL_BOARD_H

namespace hwsim {

// Brings the board up: settings read and checked (a bad one ends the process
// with status 2), trace, memory file, cpuinfo, GPIO, BSC1, SPI0, UART,
// stimulus, control FIFO.
// Only the first call does it; every call, from any thread, returns with the
// board up.
void bring_up();

// Empty until the board is up.
const char* memory_file();   // in place of /dev/mem
const char* cpuinfo_file();  // in place of /proc/cpuinfo
const char* uart_device();   // the header's UART: /dev/serial0, or /dev/ttyAMA0 without it
// In place of /dev/ttyAMA0: the header's UART, except on a board whose PL011
// serves Bluetooth, where it leads nowhere, and on a Pi 5 with UART0 off,
// where it is not there.
const char* pl011_device();
// Of a board chosen by HWBRIDGE_SIM_BOARD, empty on the default board: in
// place of /dev/serial0 (a link to the header's UART, to the debug
// connector's on a Pi 5) and /proc/device-tree
// (HWBRIDGE_SIM_DEVICE_TREE's directory when that is set).
const char* serial_alias();
const char* device_tree_dir();
// In place of /sys/kernel/debug/clk/vpu/clk_rate: HWBRIDGE_SIM_CORE_CLOCK's
// rate, empty without it (the library then takes the SoC's default).
const char* core_clock_file();
// In place of /dev/i2c-1 and /dev/spidev0.0, the kernel's own drivers of
// BSC1 and SPI0: there when HWBRIDGE_SIM_DRIVERS names them, else empty.
const char* i2c_driver_node();
const char* spi_driver_node();
// In place of /sys/class/gpio: HWBRIDGE_SIM_SYSFS, else a directory made at
// the first call, where the board serves the sysfs stand-in when FUSE can be
// used (and says once on standard error that it cannot, else).
const char* sysfs_gpio_dir();
// Hands everything the program has written to the board's UART to its peer
// (logged, drawn, answered) before it returns, as a kernel drains a UART when
// its port closes; nothing with HWBRIDGE_SIM_TTY set. The board does it
// itself when the program ends through exit or a return from main.
void drain_uart();

// The pty a terminal program attaches to when the UART's peer is the serial
// monitor; empty with any other peer.
const char* serial_monitor_device();

}  // namespace hwsim

#endif
