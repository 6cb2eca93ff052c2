// The files the virtual board offers in place of the real board's. The first
// call of any of them brings the board up: settings read and checked (a bad
// one ends the process with status 2), memory file, cpuinfo, UART, sysfs.
#ifndef HWSIM_VIRTUAL_BOARD_H
#define HWSIM_VIRTUAL_BOARD_H

namespace hwsim {

const char* memory_file();     // in place of /dev/mem
const char* cpuinfo_file();    // in place of /proc/cpuinfo
const char* uart_device();     // in place of /dev/ttyAMA0
const char* sysfs_gpio_dir();  // in place of /sys/class/gpio

}  // namespace hwsim

#endif
