// SPDX-License-Identifier: MIT
// The kernel path's device nodes (the GPIO character device, i2c-dev,
// spidev): opened and driven by ioctl through this pair alone. The real
// board hands them to the kernel; the virtual board answers them from its
// models of the same blocks, so the requests built around them are one code.
#ifndef HWBRIDGE_KERNEL_NODES_H
#define HWBRIDGE_KERNEL_NODES_H

namespace hwb {

// open(path, O_RDWR | O_CLOEXEC): the descriptor, or -1 with errno set.
int node_open(const char* path);

// ioctl on a node's descriptor or on one an ioctl gave (a line request): its
// result, -1 with errno set.
int node_ioctl(int fd, unsigned long request, void* arg);

}  // namespace hwb

#endif
