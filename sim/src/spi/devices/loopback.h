// SPDX-License-Identifier: MIT
#ifndef HWSIM_SPI_LOOPBACK_H
#define HWSIM_SPI_LOOPBACK_H

#include <cstdint>

#include "spi/devices/spi_device.h"

namespace hwsim {

// Answers each byte with itself.
class LoopbackDevice : public SpiDevice {
 public:
  uint8_t exchange(uint8_t mosi) override { return mosi; }
};

}  // namespace hwsim

#endif
