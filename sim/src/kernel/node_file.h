// SPDX-License-Identifier: MIT
// One open file of a kernel node, as the board's stand-in for its driver
// answers it; the descriptors the program holds are real ones, looked up here.
#ifndef HWSIM_KERNEL_NODE_FILE_H
#define HWSIM_KERNEL_NODE_FILE_H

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

}  // namespace hwsim

#endif
