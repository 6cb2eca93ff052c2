// SPDX-License-Identifier: MIT
// The virtual board's settings, read from the environment once.
#ifndef HWSIM_SETTINGS_H
#define HWSIM_SETTINGS_H

#include <string>
#include <utility>
#include <vector>

namespace hwsim {

struct Settings {
  std::string board;                             // HWBRIDGE_SIM_BOARD; empty: the default board
  std::string kernel;                            // HWBRIDGE_SIM_KERNEL: 32 or 64; empty: 32
  std::string core_clock;                        // HWBRIDGE_SIM_CORE_CLOCK, in Hz; empty: not readable
  bool enable_uart = true;                       // HWBRIDGE_SIM_ENABLE_UART: config.txt's enable_uart, 0 or 1
  bool uart0 = true;                             // HWBRIDGE_SIM_UART0: config.txt's dtparam=uart0 on a BCM2712, 0 or 1
  bool i2c_driver = false;                       // HWBRIDGE_SIM_DRIVERS names i2c: the kernel's I2C driver is loaded
  bool spi_driver = false;                       // HWBRIDGE_SIM_DRIVERS names spi: the kernel's SPI driver is loaded
  bool drivers_set = false;                      // HWBRIDGE_SIM_DRIVERS is set, be it empty
  bool gpio_group = true;                        // HWBRIDGE_SIM_GROUPS names gpio, or is unset: the user is in gpio
  bool i2c_group = true;                         // ... i2c: the user may open /dev/i2c-1
  bool spi_group = true;                         // ... spi: the user may open /dev/spidev0.N
  std::string cpuinfo;                           // HWBRIDGE_SIM_CPUINFO; empty: generated
  std::string device_tree;                       // HWBRIDGE_SIM_DEVICE_TREE; empty: the board's own
  std::string mem;                               // HWBRIDGE_SIM_MEM; empty: anonymous sparse file
  std::string tty;                               // HWBRIDGE_SIM_TTY; empty: own pty with a built-in peer
  std::string uart_peer;                         // HWBRIDGE_SIM_UART_PEER: modem, loopback, silent, monitor
  std::string modem_state;                       // HWBRIDGE_SIM_MODEM; empty: no state file
  std::string sysfs;                             // HWBRIDGE_SIM_SYSFS; empty: a plain temporary directory
  std::string i2c;                               // HWBRIDGE_SIM_I2C, checked by the bus model
  std::string spi;                               // HWBRIDGE_SIM_SPI, checked by the bus model
  std::vector<std::pair<unsigned, int>> inputs;  // HWBRIDGE_SIM_INPUTS
  std::string trace;                             // HWBRIDGE_SIM_TRACE; empty: none
  std::string vcd;                               // HWBRIDGE_SIM_VCD; empty: none
  std::string stimulus;                          // HWBRIDGE_SIM_STIMULUS; empty: none
  std::string control;                           // HWBRIDGE_SIM_CONTROL; empty: none
};

// Reads and checks every setting; a malformed one ends the process.
Settings read_settings();

// "hwbridge-sim: VARIABLE: why" on standard error; bad_setting then ends the
// process with status 2.
void report_setting(const char* variable, const std::string& why);
[[noreturn]] void bad_setting(const char* variable, const std::string& why);

}  // namespace hwsim

#endif
