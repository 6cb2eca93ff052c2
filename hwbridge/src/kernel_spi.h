// SPDX-License-Identifier: MIT
// SPI on the kernel path: the kernel's SPI0 driver through spidev
// (/dev/spidev0.0 and 0.1, one per chip select), each exchange one
// SPI_IOC_MESSAGE with the mode, speed and bit order asked; what the driver
// refuses is said once.
#ifndef HWBRIDGE_KERNEL_SPI_H
#define HWBRIDGE_KERNEL_SPI_H

#include <cstdint>

namespace hwb {

// Mode 0, chip select 0, both selects active low, as the register path's
// begin leaves CS; opens chip select 0's node. A node that is not there or
// may not be opened ends the process with status 1, saying what to set.
void kernel_spi_begin();
void kernel_spi_speed(uint32_t hz);  // 0: the node's own default
void kernel_spi_bit_order(bool lsb_first);
void kernel_spi_mode(unsigned mode);  // 0 to 3
void kernel_spi_chip_select(unsigned cs);
void kernel_spi_select_polarity(unsigned cs, bool active_high);
// `count` bytes each way; `tx` and `rx` may be one buffer.
void kernel_spi_exchange(const char* tx, char* rx, unsigned count);

}  // namespace hwb

#endif
