// SPDX-License-Identifier: MIT
// The kernel's device nodes on the virtual board, for the library's kernel
// path: the GPIO character device of the header's chip (and, on a Pi 5, a
// chip before it), /dev/i2c-1 and /dev/spidev0.0 and 0.1 while the bus
// drivers are loaded (both, unless HWBRIDGE_SIM_DRIVERS names which). Their
// answers come from the same GPIO, BSC1 and SPI0 models the register path
// drives.
#ifndef HWSIM_KERNEL_NODES_H
#define HWSIM_KERNEL_NODES_H

namespace hwsim {

// In place of /dev for those nodes: a directory the board makes at the first
// call and removes once the program has ended. Empty until the board is up.
const char* kernel_dev_dir();

// Opens one of the nodes (a real file in that directory): -1 with errno set
// when it is not there, or (EACCES) when its group is not among
// HWBRIDGE_SIM_GROUPS.
int node_open(const char* path);

// An ioctl of the node's uAPI on a descriptor that node_open or an earlier
// ioctl gave: its result, -1 with errno set. Any other descriptor goes to
// the system.
int node_ioctl(int fd, unsigned long request, void* arg);

}  // namespace hwsim

#endif
