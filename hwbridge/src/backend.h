// SPDX-License-Identifier: MIT
// Which way the library reaches the pins and buses, chosen once at start-up:
// the SoC's registers through /dev/mem, or the kernel's own interfaces (the
// GPIO character device, i2c-dev, spidev). HWBRIDGE_BACKEND picks one;
// unset, the registers on every SoC that has them at the old place and the
// kernel on the BCM2712, whose header is on the RP1 chip.
#ifndef HWBRIDGE_BACKEND_H
#define HWBRIDGE_BACKEND_H

namespace hwb {

// Decided by the first start-up constructor: a value of HWBRIDGE_BACKEND
// that names no path ends the process with status 1 before anything is
// read; so does "registers" on a BCM2712, once its SoC is known.
void choose_backend();

// False until choose_backend has run, and on the register path.
bool kernel_path();

}  // namespace hwb

#endif
