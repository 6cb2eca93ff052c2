// SPDX-License-Identifier: MIT
// Paths of the virtual board, from its settings, and what closing its UART
// takes.
#include "device_paths.h"

#include "hwsim/kernel_nodes.h"
#include "hwsim/virtual_board.h"

namespace hwb {

namespace {

// Whichever path the library asks for first brings the board up.
const char* after_bring_up(const char* (*file)()) {
  hwsim::bring_up();
  return file();
}

}  // namespace

const char* mem_device_path() { return after_bring_up(hwsim::memory_file); }
const char* cpuinfo_path() { return after_bring_up(hwsim::cpuinfo_file); }
const char* serial_device_path() { return after_bring_up(hwsim::pl011_device); }
const char* serial_alias_path() { return after_bring_up(hwsim::serial_alias); }
const char* sysfs_gpio_path() { return after_bring_up(hwsim::sysfs_gpio_dir); }
void serial_device_closed() { hwsim::drain_uart(); }
const char* device_tree_path() { return after_bring_up(hwsim::device_tree_dir); }
const char* core_clock_path() { return after_bring_up(hwsim::core_clock_file); }
// The virtual board has no firmware to ask.
const char* vcio_path() { return ""; }
const char* i2c_driver_path() { return after_bring_up(hwsim::i2c_driver_node); }
const char* spi_driver_path() { return after_bring_up(hwsim::spi_driver_node); }
const char* kernel_dev_dir() { return after_bring_up(hwsim::kernel_dev_dir); }

}  // namespace hwb
