// Fixed paths: a program that runs as root must not let its caller choose
// which files it opens, so nothing here reads the environment.
#include "device_paths.h"

namespace hwb {

const char* mem_device_path() { return "/dev/mem"; }
const char* cpuinfo_path() { return "/proc/cpuinfo"; }
const char* serial_device_path() { return "/dev/ttyAMA0"; }
const char* sysfs_gpio_path() { return "/sys/class/gpio"; }
void serial_device_closed() {}

}  // namespace hwb
