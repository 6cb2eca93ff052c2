// SPDX-License-Identifier: MIT
// One open file of a kernel node, as the board's stand-in for its driver
// answers it; the descriptors the program holds are real ones, looked up here.
#ifndef HWSIM_KERNEL_NODE_FILE_H
#define HWSIM_KERNEL_NODE_FILE_H

#include <cstdint>
#include <memory>
#include <string>

namespace hwsim {

class NodeFile {
 public:
  virtual ~NodeFile() = default;
  // The ioctl's result; -1 with errno set.
  virtual int ioctl(unsigned long request, void* arg) = 0;
  // How the tests' watch names it: the node ("gpiochip0") or what an ioctl
  // made ("gpiochip0 line 22").
  virtual std::string name() const = 0;
};

// `fd` answers through `file` from now on.
void add_node_file(int fd, std::shared_ptr<NodeFile> file);

// The header's chip and the one before it on a Pi 5, as their node names
// say; null for a name that is no chip of the board.
std::shared_ptr<NodeFile> open_gpio_chip_file(const std::string& node);
// The "gpiochipN" nodes of the board.
const char* const* gpio_chip_nodes();

// The kernel's SPI driver holds the chip selects (cs-gpios) while loaded.
void show_spi_driver(bool loaded);

// i2c-dev on BSC1 (/dev/i2c-1) and spidev on SPI0's chip select `cs`
// (/dev/spidev0.cs), each probed once as the board's kernel comes up: the
// bus's pins given to its controller (gpio_model.h's preset_function).
void probe_i2c_driver();
void probe_spi_driver();
std::shared_ptr<NodeFile> open_i2c_dev_file();
std::shared_ptr<NodeFile> open_spidev_file(unsigned cs);

}  // namespace hwsim

#endif
