// SPDX-License-Identifier: MIT
// The kernel's own nodes: plain system calls.
#include "kernel_nodes.h"

#include <fcntl.h>
#include <sys/ioctl.h>

namespace hwb {

int node_open(const char* path) { return open(path, O_RDWR | O_CLOEXEC); }

int node_ioctl(int fd, unsigned long request, void* arg) { return ioctl(fd, request, arg); }

}  // namespace hwb
