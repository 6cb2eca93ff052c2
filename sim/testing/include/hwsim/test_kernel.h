// SPDX-License-Identifier: MIT
// Test access to the kernel's nodes on the virtual board: the ioctls the
// library's kernel path makes.
#ifndef HWSIM_TEST_KERNEL_H
#define HWSIM_TEST_KERNEL_H

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace hwsim::test {

struct NodeCall {
  std::string file;     // "gpiochip0", or "gpiochip0 line 22" for a line request
  std::string request;  // "SET_VALUES", "GET_LINE", ... as <linux/gpio.h> names them, without GPIO_(V2_)

  friend bool operator==(const NodeCall& a, const NodeCall& b) { return a.file == b.file && a.request == b.request; }
  friend std::ostream& operator<<(std::ostream& os, const NodeCall& c) { return os << c.file << ": " << c.request; }
};

// The ioctls that `operation` makes on the kernel's nodes.
std::vector<NodeCall> node_calls_during(const std::function<void()>& operation);

}  // namespace hwsim::test

#endif
