// SPDX-License-Identifier: MIT
// An MCP3008-class converter: eight channels of 10 bits on SPI.
#ifndef HWSIM_SPI_ADC_H
#define HWSIM_SPI_ADC_H

#include "spi/devices/spi_device.h"

namespace hwsim {

// Bit by bit, as the part sees its clock: after the chip select, the first 1
// on MOSI is the start bit; the next four are SGL/DIFF and D2 D1 D0. The
// next clock samples, then MISO gives a null bit (0), the 10-bit result most
// significant bit first, the result again least significant bit first (its
// B0 not repeated), then 0. In single-ended mode the channel is D2..D0; in
// differential mode D2 D1 pick the pair and D0 which one is the minus input,
// and a minus input above the plus one reads 0. With the usual three bytes
// 01, 80 | channel << 4, 00 the answer is x, result >> 8, result & FF.
class SpiAdcDevice : public SpiDevice {
 public:
  static constexpr unsigned CHANNELS = 8;
  static constexpr unsigned MAX_SAMPLE = 1023;

  void select() override;
  uint8_t exchange(uint8_t mosi) override;
  bool set(unsigned channel, unsigned sample) override;
  const char* pairs() const override { return "channel=sample (0 to 7, 0 to 1023)"; }

 private:
  int clock(int mosi);  // one clock: the MISO bit
  unsigned converted() const;

  uint16_t samples_[CHANNELS] = {};
  bool started_ = false;
  unsigned config_bits_ = 0;  // SGL/DIFF, D2, D1, D0 as they came
  unsigned config_seen_ = 0;
  unsigned after_ = 0;  // clocks since the configuration
  unsigned result_ = 0;
};

}  // namespace hwsim

#endif
