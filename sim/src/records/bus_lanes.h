// SPDX-License-Identifier: MIT
// The buses' lanes in the waveform: from the bytes a bus model moved, the
// bit-level edges a logic analyser would record, at the bus's rate.
#ifndef HWSIM_BUS_LANES_H
#define HWSIM_BUS_LANES_H

#include <termios.h>

#include <cstdint>
#include <vector>

#include "records/vcd.h"

namespace hwsim {

// One chip-select period of SPI0: the clock divider (CLK's CDIV), the mode
// (CPOL:CPHA), the chip select (0 to 3) and whether it is active high.
struct SpiPeriod {
  uint32_t cdiv;
  unsigned mode;
  unsigned cs;
  bool cs_high;
  std::vector<uint8_t> out, in;
};
void draw_spi(uint64_t t_us, const SpiPeriod& period);
// The lines' idle levels as CS sets them between periods: SCLK at CPOL, each
// chip select at the opposite of its polarity.
void draw_spi_idle(uint64_t t_us, int cpol, bool ce0_high, bool ce1_high);

// One I2C transaction on BSC1 at the divider DIV: the address byte, whether
// the address was acknowledged, the data bytes, and whether a stop ends it
// (else a repeated start follows).
struct I2cTransaction {
  uint32_t div;
  unsigned addr;
  bool read;
  bool acked;
  std::vector<uint8_t> data;
  bool stop;
};
void draw_i2c(uint64_t t_us, const I2cTransaction& transaction);

// A PWM channel's output from `t_us` on, until the next: a wave of
// `period_ns`, high for `high_ns` of each, or with a period of 0 the steady
// `level`. The wave is drawn edge for edge as the clock passes.
void draw_pwm(unsigned channel, uint64_t t_us, uint64_t period_ns, uint64_t high_ns, int level);

// Bytes on the UART's TXD or RXD lane, framed as the line's terminal
// settings say (speed, data bits, parity, stop bits).
void draw_uart(Bus lane, uint64_t t_us, const termios& line, const uint8_t* data, size_t n);

}  // namespace hwsim

#endif
