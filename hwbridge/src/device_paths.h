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

}  // namespace hwb

#endif
