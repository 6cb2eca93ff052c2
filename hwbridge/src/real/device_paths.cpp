// SPDX-License-Identifier: MIT
// Fixed paths: a program that runs as root must not let its caller choose
// which files it opens, so nothing here reads the environment.
#include "device_paths.h"

namespace hwb {

const char* mem_device_path() { return "/dev/mem"; }
const char* cpuinfo_path() { return "/proc/cpuinfo"; }
const char* serial_device_path() { return "/dev/ttyAMA0"; }
const char* serial_alias_path() { return "/dev/serial0"; }
const char* sysfs_gpio_path() { return "/sys/class/gpio"; }
void serial_device_closed() {}
const char* device_tree_path() { return "/proc/device-tree"; }
const char* core_clock_path() { return "/sys/kernel/debug/clk/vpu/clk_rate"; }
const char* vcio_path() { return "/dev/vcio"; }
const char* i2c_driver_path() { return "/dev/i2c-1"; }
const char* spi_driver_path() { return "/dev/spidev0.0"; }
const char* kernel_dev_dir() { return "/dev"; }

}  // namespace hwb
