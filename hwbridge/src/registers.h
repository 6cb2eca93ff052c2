// SPDX-License-Identifier: MIT
// Peripheral block offsets, register offsets and bits, named as the BCM2835
// peripheral documentation names them (the BCM2836, BCM2837 and BCM2711 keep
// the blocks and offsets). Blocks are at offsets from the SoC's peripheral
// base; register offsets are byte offsets from a block's base; REG() turns
// one into an index of a 32-bit register pointer.
#ifndef HWBRIDGE_REGISTERS_H
#define HWBRIDGE_REGISTERS_H

#include <cstdint>

namespace hwb {

constexpr uint32_t BLOCK_SIZE = 4096;

// The BCM2835's base; the records start out with its addresses.
constexpr uint32_t BCM2835_PERI_BASE = 0x20000000;
constexpr uint32_t GPIO_OFFSET = 0x200000;
constexpr uint32_t SPI0_OFFSET = 0x204000;
constexpr uint32_t BSC0_OFFSET = 0x205000;
constexpr uint32_t BSC1_OFFSET = 0x804000;
constexpr uint32_t CM_OFFSET = 0x101000;  // clock manager
constexpr uint32_t PWM_OFFSET = 0x20C000;

constexpr unsigned REG(uint32_t byte_offset) { return byte_offset / 4; }

// GPIO
constexpr uint32_t GPFSEL0 = 0x00;
constexpr uint32_t GPSET0 = 0x1C;
constexpr uint32_t GPCLR0 = 0x28;
constexpr uint32_t GPLEV0 = 0x34;
// Pulls, BCM2835 to BCM2837: the control word in GPPUD, clocked into the
// lines whose bits are written to GPPUDCLK0/1.
constexpr uint32_t GPPUD = 0x94;
constexpr uint32_t GPPUDCLK0 = 0x98;
constexpr uint32_t GPPUD_OFF = 0;
constexpr uint32_t GPPUD_DOWN = 1;
constexpr uint32_t GPPUD_UP = 2;
// Pulls, BCM2711: two bits a line, 16 lines a register, from REG0.
constexpr uint32_t GPIO_PUP_PDN_CNTRL_REG0 = 0xE4;
constexpr unsigned GPIO_PUP_PDN_LINES = 16;
constexpr uint32_t GPIO_PUP_PDN_MASK = 0x3;
constexpr uint32_t GPIO_PUP_PDN_NONE = 0;
constexpr uint32_t GPIO_PUP_PDN_UP = 1;
constexpr uint32_t GPIO_PUP_PDN_DOWN = 2;
constexpr unsigned GPIO_FSEL_BITS = 3;
constexpr unsigned GPIO_FSEL_LINES = 10;  // lines per GPFSEL register
constexpr uint32_t GPIO_FSEL_MASK = 0x7;
constexpr uint32_t GPIO_FSEL_INPT = 0;
constexpr uint32_t GPIO_FSEL_OUTP = 1;
constexpr uint32_t GPIO_FSEL_ALT0 = 4;
constexpr uint32_t GPIO_FSEL_ALT5 = 2;
// Register index (from GPFSEL0) and bit position of a line's function field.
constexpr unsigned gpfsel_index(unsigned line) { return REG(GPFSEL0) + line / GPIO_FSEL_LINES; }
constexpr uint8_t gpfsel_shift(unsigned line) {
  return static_cast<uint8_t>(GPIO_FSEL_BITS * (line % GPIO_FSEL_LINES));
}

// BSC (I2C)
constexpr uint32_t BSC_C = 0x00;
constexpr uint32_t BSC_S = 0x04;
constexpr uint32_t BSC_DLEN = 0x08;
constexpr uint32_t BSC_A = 0x0C;
constexpr uint32_t BSC_FIFO = 0x10;
constexpr uint32_t BSC_DIV = 0x14;

constexpr uint32_t BSC_C_I2CEN = 0x8000;
constexpr uint32_t BSC_C_ST = 0x0080;
constexpr uint32_t BSC_C_CLEAR_1 = 0x0020;
constexpr uint32_t BSC_C_READ = 0x0001;

constexpr uint32_t BSC_S_TA = 0x0001;
constexpr uint32_t BSC_S_DONE = 0x0002;
constexpr uint32_t BSC_S_TXD = 0x0010;
constexpr uint32_t BSC_S_RXD = 0x0020;
constexpr uint32_t BSC_S_ERR = 0x0100;
constexpr uint32_t BSC_S_CLKT = 0x0200;

constexpr uint32_t BSC_DIV_CDIV = 0xFFFF;
constexpr uint32_t BSC_DLEN_MASK = 0xFFFF;
constexpr uint32_t BSC_FIFO_DATA = 0xFF;
constexpr unsigned BSC_FIFO_DEPTH = 16;

// SPI0
constexpr uint32_t SPI0_CS = 0x00;
constexpr uint32_t SPI0_FIFO = 0x04;
constexpr uint32_t SPI0_CLK = 0x08;

constexpr uint32_t SPI0_CS_CS = 0x00000003;
constexpr uint32_t SPI0_CS_CPHA = 0x00000004;
constexpr uint32_t SPI0_CS_CPOL = 0x00000008;
constexpr unsigned SPI0_CS_MODE_SHIFT = 2;  // CPOL:CPHA as a 2-bit mode
constexpr uint32_t SPI0_CS_CLEAR = 0x00000030;
constexpr uint32_t SPI0_CS_TA = 0x00000080;
constexpr uint32_t SPI0_CS_DONE = 0x00010000;
constexpr uint32_t SPI0_CS_RXD = 0x00020000;
constexpr uint32_t SPI0_CS_TXD = 0x00040000;
constexpr unsigned SPI0_CS_CSPOL0_SHIFT = 21;

// Clock manager: the PWM clock. Every write carries the password in its top
// byte, or the manager ignores it.
constexpr uint32_t CM_PWMCTL = 0xA0;
constexpr uint32_t CM_PWMDIV = 0xA4;
constexpr uint32_t CM_PASSWD = 0x5A000000;
constexpr uint32_t CM_CTL_SRC_OSC = 0x1;  // the crystal oscillator
constexpr uint32_t CM_CTL_ENAB = 0x10;
constexpr uint32_t CM_CTL_BUSY = 0x80;
constexpr unsigned CM_DIV_DIVI_SHIFT = 12;
// The crystal: 19.2 MHz up to the BCM2837, 54 MHz on the BCM2711.
constexpr uint32_t OSC_HZ = 19200000;
constexpr uint32_t BCM2711_OSC_HZ = 54000000;

// PWM: two channels, each with its range and data; CTL holds both channels'
// fields, channel 2's 8 bits above channel 1's.
constexpr uint32_t PWM_CTL = 0x00;
constexpr uint32_t PWM_STA = 0x04;
constexpr uint32_t PWM_RNG1 = 0x10;
constexpr uint32_t PWM_DAT1 = 0x14;
constexpr uint32_t PWM_RNG2 = 0x20;
constexpr uint32_t PWM_DAT2 = 0x24;
constexpr uint32_t PWM_CTL_PWEN1 = 0x01;
constexpr uint32_t PWM_CTL_MSEN1 = 0x80;  // mark-space: high for DAT of every RNG clocks
constexpr unsigned PWM_CTL_CHANNEL_BITS = 8;

}  // namespace hwb

#endif
