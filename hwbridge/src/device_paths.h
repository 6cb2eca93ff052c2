// SPDX-License-Identifier: MIT
// The device and kernel files the library opens. The real board has them at
// fixed places; the virtual board takes them from its settings.
#ifndef HWBRIDGE_DEVICE_PATHS_H
#define HWBRIDGE_DEVICE_PATHS_H

namespace hwb {

const char* mem_device_path();     // "/dev/mem"
const char* cpuinfo_path();        // "/proc/cpuinfo"
const char* serial_device_path();  // "/dev/ttyAMA0"
const char* serial_alias_path();   // "/dev/serial0", the header's UART where the system names it
const char* sysfs_gpio_path();     // "/sys/class/gpio"
const char* device_tree_path();    // "/proc/device-tree"
const char* core_clock_path();     // "/sys/kernel/debug/clk/vpu/clk_rate"
const char* vcio_path();           // "/dev/vcio", the firmware's mailbox; none on the virtual board
const char* i2c_driver_path();     // "/dev/i2c-1", there while the kernel's BSC1 driver is loaded
const char* spi_driver_path();     // "/dev/spidev0.0", there while the kernel's SPI0 driver is loaded
const char* kernel_dev_dir();      // "/dev": the kernel path's nodes (gpiochipN, i2c-1, spidev0.N)

// After the serial device is closed. The board's kernel drains the UART in
// close itself; the virtual board's pty does not, so its board does it here.
void serial_device_closed();

}  // namespace hwb

#endif
