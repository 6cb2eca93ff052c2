// SPDX-License-Identifier: MIT
// SPI master on SPI0, polled through the mapped registers: no kernel driver,
// no interrupts, no DMA. The object holds nothing; every setting lives in the
// controller's CS and CLK registers.
//
// Each access uses a fixed primitive: FIFO is pushed and popped with single
// accesses (a doubled one would move two bytes), field changes of CS go
// through bcm2835_peri_set_bits so the other fields stay, CLK is written with
// the doubled write.
//
// SPI's constructor, which maps the block, is with the rest of start-up in
// startup.cpp.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backend.h"
#include "board_internal.h"
#include "bus_report.h"
#include "core_clock.h"
#include "hwbridge.h"
#include "kernel_driver.h"
#include "kernel_spi.h"
#include "mmio.h"
#include "registers.h"

using namespace hwb;

namespace {

// BCM GPIO 7 to 11: CE1, CE0, MISO, MOSI, SCLK (alternate function 0).
constexpr unsigned char SPI0_FIRST_LINE = 7;
constexpr unsigned char SPI0_LAST_LINE = 11;

constexpr long POLL_PAUSE_US = 10;

// CDIV 0 divides by 65536, the slowest clock; the data sheet's "power of 2"
// is wrong on silicon, where every even divider works (odd ones are rounded
// down), as the Linux driver uses them.
constexpr uint32_t SPI0_SLOWEST_DIVIDER = 65536;

// The kernel path asks spidev for a speed, not a divider: the one a divider
// gives at the firmware's usual core clock.
constexpr uint32_t DEFAULT_CORE_CLOCK_HZ = 250000000;

// A status wait gives up after this many pauses (at least one second). The
// longest real wait is one byte at the slowest clock (divider 65536 of the
// 250 MHz core clock: about 2.1 ms, some 210 pauses), so only a controller
// that never answers, such as an emulator's empty SPI0 block, reaches it.
// The transfer then carries on as if the flag had come, so it still ends with
// TA clear, and it returns whatever FIFO shows.
constexpr unsigned WAIT_PAUSES = 100000;

volatile unsigned int* spi0_register(uint32_t offset) { return spi0 + REG(offset); }

BusReport gave_up("spi_gave_up",
                  "SPIPi: SPI0 did not answer for a second; the transfer was given up and returns what the FIFO "
                  "held\n");

using StatusRead = uint32_t (*)(volatile unsigned int*);

// Tests the flag first and pauses only while it is missing. `given_up` is
// shared by the waits of one call: once one has run out, a controller that
// has not answered for a second is taken as absent, and the later waits test
// their flag once and go on, so a long transfer on a dead bus still ends
// after one bound instead of one per byte.
void wait_for(uint32_t flag, StatusRead read, bool& given_up) {
  unsigned pauses = 0;
  while ((read(spi0_register(SPI0_CS)) & flag) == 0) {
    if (given_up || pauses == WAIT_PAUSES) {
      if (!given_up) gave_up.happened();
      given_up = true;
      return;
    }
    delayMicroseconds(POLL_PAUSE_US);
    ++pauses;
  }
}

void set_cs_bits(uint32_t bits, uint32_t mask) { bcm2835_peri_set_bits(spi0_register(SPI0_CS), bits, mask); }

void start_transfer() {
  set_cs_bits(SPI0_CS_CLEAR, SPI0_CS_CLEAR);
  set_cs_bits(SPI0_CS_TA, SPI0_CS_TA);
}

}  // namespace

void SPIPi::begin() {
  if (kernel_path()) return kernel_spi_begin();
  note_kernel_spi_driver();
  for (unsigned char line = SPI0_FIRST_LINE; line <= SPI0_LAST_LINE; ++line) {
    bcm2835_gpio_fsel(line, GPIO_FSEL_ALT0);
  }
  volatile unsigned int* cs = spi0_register(SPI0_CS);
  bcm2835_peri_write(cs, 0);
  bcm2835_peri_write_nb(cs, SPI0_CS_CLEAR);
  mmio_barrier();  // that was begin's last access to SPI0
}

// The kernel's driver keeps its pins.
void SPIPi::end() {
  if (kernel_path()) return;
  for (unsigned char line = SPI0_FIRST_LINE; line <= SPI0_LAST_LINE; ++line) {
    bcm2835_gpio_fsel(line, GPIO_FSEL_INPT);
  }
}

// Bytes always go out most significant bit first; the controller has no
// other order. The kernel's driver is asked for it, and says whether it can.
void SPIPi::setBitOrder(unsigned char order) {
  if (kernel_path()) kernel_spi_bit_order(order == BIT_ORDER_LSB_FIRST);
}

// On the kernel path the speed the divider gives at the core clock's default.
void SPIPi::setClockDivider(unsigned short divider) {
  if (kernel_path()) return kernel_spi_speed(DEFAULT_CORE_CLOCK_HZ / (divider == 0 ? SPI0_SLOWEST_DIVIDER : divider));
  bcm2835_peri_write(spi0_register(SPI0_CLK), divider);
}

void SPIPi::setDataMode(unsigned char mode) {
  if (kernel_path()) return kernel_spi_mode(mode);
  set_cs_bits(static_cast<uint32_t>(mode) << SPI0_CS_MODE_SHIFT, SPI0_CS_CPOL | SPI0_CS_CPHA);
}

void SPIPi::chipSelect(unsigned char cs) {
  if (kernel_path()) return kernel_spi_chip_select(cs);
  set_cs_bits(cs, SPI0_CS_CS);
}

void SPIPi::setChipSelectPolarity(unsigned char cs, unsigned char active) {
  // The position wraps as an 8-bit value: chip selects 235 to 255 land on
  // bits 0 to 20, and 11 to 234 on no bit of the register.
  auto shift = static_cast<uint8_t>(SPI0_CS_CSPOL0_SHIFT + cs);
  if (shift >= 32) return;
  if (kernel_path()) return kernel_spi_select_polarity(cs, (active & 1) != 0);
  set_cs_bits(static_cast<uint32_t>(active) << shift, 1u << shift);
}

unsigned char SPIPi::transfer(unsigned char value) {
  if (kernel_path()) {
    char byte = static_cast<char>(value);
    kernel_spi_exchange(&byte, &byte, 1);
    return static_cast<unsigned char>(byte);
  }
  bool given_up = false;
  start_transfer();
  wait_for(SPI0_CS_TXD, bcm2835_peri_read, given_up);
  bcm2835_peri_write_nb(spi0_register(SPI0_FIFO), value);
  wait_for(SPI0_CS_DONE, bcm2835_peri_read_nb, given_up);
  uint32_t received = bcm2835_peri_read_nb(spi0_register(SPI0_FIFO));
  set_cs_bits(0, SPI0_CS_TA);
  return static_cast<unsigned char>(received);
}

// One byte in flight: the next goes out only after the answer to the last has
// been taken, and tbuf[i] is read before rbuf[i] is written, so one buffer may
// serve as both.
void SPIPi::transfernb(char* tbuf, char* rbuf, unsigned int len) {
  if (kernel_path()) return kernel_spi_exchange(tbuf, rbuf, len);
  bool given_up = false;
  start_transfer();
  for (unsigned int i = 0; i < len; ++i) {
    wait_for(SPI0_CS_TXD, bcm2835_peri_read, given_up);
    bcm2835_peri_write_nb(spi0_register(SPI0_FIFO), static_cast<unsigned char>(tbuf[i]));
    wait_for(SPI0_CS_RXD, bcm2835_peri_read, given_up);
    rbuf[i] = static_cast<char>(static_cast<unsigned char>(bcm2835_peri_read_nb(spi0_register(SPI0_FIFO))));
  }
  wait_for(SPI0_CS_DONE, bcm2835_peri_read_nb, given_up);
  set_cs_bits(0, SPI0_CS_TA);
}

void SPIPi::beginTransaction(SPISettings settings) {
  if (kernel_path()) {
    kernel_spi_speed(settings.clockHz);
    kernel_spi_bit_order(settings.bitOrder == BIT_ORDER_LSB_FIRST);
    return kernel_spi_mode(settings.dataMode);
  }
  setClockDivider(static_cast<unsigned short>(even_divider(settings.clockHz, SPI0_SLOWEST_DIVIDER)));
  setBitOrder(static_cast<unsigned char>(settings.bitOrder));
  setDataMode(settings.dataMode);
}

void SPIPi::endTransaction() {}

void SPIPi::transfer(void* buffer, size_t count) {
  char* bytes = static_cast<char*>(buffer);
  transfernb(bytes, bytes, static_cast<unsigned int>(count));
}
