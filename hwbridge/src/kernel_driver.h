// SPDX-License-Identifier: MIT
// The kernel's own driver of a controller the library drives. With it loaded
// (Raspberry Pi OS loads them for dtparam=i2c_arm=on and dtparam=spi=on),
// the kernel and the library program the same registers, and each spoils
// the other's transfers.
#ifndef HWBRIDGE_KERNEL_DRIVER_H
#define HWBRIDGE_KERNEL_DRIVER_H

namespace hwb {

// Says so once a process on standard error, naming the setting that turns
// the kernel's driver off; the caller goes on.
void note_kernel_i2c_driver();  // BSC1: /dev/i2c-1
void note_kernel_spi_driver();  // SPI0: /dev/spidev0.0

}  // namespace hwb

#endif
