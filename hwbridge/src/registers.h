// BCM2835 peripheral addresses, register offsets and bits, named as the
// peripheral documentation names them. Offsets are byte offsets from a
// block's base; REG() turns one into an index of a 32-bit register pointer.
#ifndef HWBRIDGE_REGISTERS_H
#define HWBRIDGE_REGISTERS_H

#include <cstdint>

namespace hwb {

constexpr uint32_t BLOCK_SIZE = 4096;

constexpr uint32_t GPIO_BASE = 0x20200000;
constexpr uint32_t SPI0_BASE = 0x20204000;
constexpr uint32_t BSC0_BASE = 0x20205000;
constexpr uint32_t BSC1_BASE = 0x20804000;

constexpr unsigned REG(uint32_t byte_offset) { return byte_offset / 4; }

// GPIO
constexpr uint32_t GPFSEL0 = 0x00;
constexpr uint32_t GPSET0 = 0x1C;
constexpr uint32_t GPCLR0 = 0x28;
constexpr uint32_t GPLEV0 = 0x34;
constexpr unsigned GPIO_FSEL_BITS = 3;
constexpr unsigned GPIO_FSEL_LINES = 10;  // lines per GPFSEL register
constexpr uint32_t GPIO_FSEL_MASK = 0x7;
constexpr uint32_t GPIO_FSEL_INPT = 0;
constexpr uint32_t GPIO_FSEL_OUTP = 1;
constexpr uint32_t GPIO_FSEL_ALT0 = 4;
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

}  // namespace hwb

#endif
