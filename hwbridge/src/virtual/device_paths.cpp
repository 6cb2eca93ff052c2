// Paths of the virtual board, from its settings.
#include "device_paths.h"

#include "hwsim/virtual_board.h"

namespace hwb {

const char* mem_device_path() { return hwsim::memory_file(); }
const char* cpuinfo_path() { return hwsim::cpuinfo_file(); }
const char* serial_device_path() { return hwsim::uart_device(); }
const char* sysfs_gpio_path() { return hwsim::sysfs_gpio_dir(); }

}  // namespace hwb
