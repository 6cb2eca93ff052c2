// SPDX-License-Identifier: MIT
// The parts of the virtual board that bring-up wires in, in this order.
#ifndef HWSIM_BRING_UP_PARTS_H
#define HWSIM_BRING_UP_PARTS_H

#include <string>
#include <utility>
#include <vector>

namespace hwsim {

// The event log to `path` when set; its descriptor, -1 without one.
void open_trace(const std::string& path);
int trace_descriptor();

// The GPIO block on `memory_file`, its inputs at the given levels, the
// waveform to `vcd_path` when set.
void configure_gpio(const std::string& memory_file, const std::vector<std::pair<unsigned, int>>& inputs,
                    const std::string& vcd_path);
// BSC1 and the devices on its bus (HWBRIDGE_SIM_I2C); a list that does not
// parse ends the process through bad_setting.
void configure_bsc1(const std::string& devices);
// SPI0 and the devices on its bus (HWBRIDGE_SIM_SPI); a list that does not
// parse ends the process through bad_setting.
void configure_spi0(const std::string& devices);
// The PWM block and the clock manager's PWM clock.
void configure_pwm();
// The directory standing in for /sys/class/gpio: `dir` when set, else one the
// board's sysfs server makes, serves when it can and removes once the
// program has ended. Made when a program first asks for it, so that only
// programs that watch pins start a server.
std::string configure_sysfs(const std::string& dir);
// The UART: with `tty` given, the program opens it and there is no peer;
// otherwise a pty pair is made and `peer` runs on its master. Returns the
// device the program opens.
std::string configure_uart(const std::string& tty, const std::string& peer, const std::string& modem_state);
// The kernel's nodes (kernel_nodes.h): which bus drivers are loaded, and
// which of the nodes' groups the program's user is in. The directory is made
// when the library first asks for it.
void configure_kernel_nodes(bool i2c_driver, bool spi_driver, bool gpio_group, bool i2c_group, bool spi_group);
// The timed stimulus of HWBRIDGE_SIM_STIMULUS, read and checked now, run on
// a thread of its own; `own_uart` tells whether its uart lines have a line to
// go to. A file that does not parse ends the process through bad_setting.
void start_stimulus(const std::string& path, bool own_uart);
// The control FIFO of HWBRIDGE_SIM_CONTROL, served on a thread of its own.
void start_control(const std::string& path);

// At the board's end, in this order: the UART drained into its peer, which
// passes on what it holds; the waveform written out to its last edge.
void end_uart();
void finish_waveform();

}  // namespace hwsim

#endif
