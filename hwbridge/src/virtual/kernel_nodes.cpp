// SPDX-License-Identifier: MIT
// The kernel's nodes on the virtual board: its stand-ins for the kernel's
// drivers answer them.
#include "kernel_nodes.h"

#include "hwsim/kernel_nodes.h"

namespace hwb {

int node_open(const char* path) { return hwsim::node_open(path); }

int node_ioctl(int fd, unsigned long request, void* arg) { return hwsim::node_ioctl(fd, request, arg); }

}  // namespace hwb
