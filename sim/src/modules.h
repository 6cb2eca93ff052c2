// The parts of the virtual board that the board brings up, in this order.
#ifndef HWSIM_MODULES_H
#define HWSIM_MODULES_H

#include <string>

namespace hwsim {

// BSC1 and the devices on its bus (HWBRIDGE_SIM_I2C); a list that does not
// parse ends the process through bad_setting.
void configure_bsc1(const std::string& devices);
// SPI0 and the device on it (HWBRIDGE_SIM_SPI, already checked).
void configure_spi0(const std::string& device);
// The directory standing in for /sys/class/gpio: `dir` when set, else one the
// board makes and removes at exit.
std::string configure_sysfs(const std::string& dir);

}  // namespace hwsim

#endif
