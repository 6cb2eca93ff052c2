// SPDX-License-Identifier: MIT
// Wire on the kernel path: the kernel's BSC1 driver through i2c-dev
// (/dev/i2c-1), each transfer one I2C_RDWR ioctl, its errno read as the
// reason code the controller would have given.
#ifndef HWBRIDGE_KERNEL_I2C_H
#define HWBRIDGE_KERNEL_I2C_H

#include <cstdint>

namespace hwb {

// Opens the bus at the first call (a transfer without begin opens it too);
// a node that is not there or may not be opened ends the process with
// status 1, saying what to set.
void kernel_i2c_begin();
// The kernel's bus runs at the speed its device tree gives: said once.
void kernel_i2c_set_clock(uint32_t hz);
void kernel_i2c_address(unsigned char address);
uint8_t kernel_i2c_write(const char* buf, unsigned len);
uint8_t kernel_i2c_read(char* buf, unsigned len);
// One message of the `wlen` bytes written, one of `rlen` bytes read, joined
// by a repeated start.
uint8_t kernel_i2c_write_read(const char* wbuf, unsigned wlen, char* rbuf, unsigned rlen);

}  // namespace hwb

#endif
