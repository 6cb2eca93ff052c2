// SPDX-License-Identifier: MIT
// Digital pins by board pin number, and bit-serial shifting built on them.
// On the register path plain single accesses to the GPIO block, no system
// call. The kernel path maps no block, so an unmapped block is where its
// calls branch off: the register path pays no test of its own for it.
#include "board_internal.h"
#include "hwbridge.h"
#include "kernel_gpio.h"
#include "mmio.h"
#include "registers.h"
#include "soc.h"

using namespace hwb;

namespace {

volatile unsigned int* gpio_register(uint32_t offset) { return gpio.regs + REG(offset); }

uint32_t line_bit(int line) { return 1u << line; }

// One read-modify-write cycle of the line's function-select register.
void clear_function(int line) {
  volatile unsigned int* reg = gpio.regs + gpfsel_index(line);
  mmio_store(reg, mmio_load(reg) & ~(GPIO_FSEL_MASK << gpfsel_shift(line)));
}

void set_output_bit(int line) {
  volatile unsigned int* reg = gpio.regs + gpfsel_index(line);
  mmio_store(reg, mmio_load(reg) | (GPIO_FSEL_OUTP << gpfsel_shift(line)));
}

// The data sheet asks for 150 core cycles after writing GPPUD and after
// clocking it in: under a microsecond at any of these boards' clocks.
constexpr long PULL_SETTLE_US = 1;

enum class Pull { OFF, DOWN, UP };

// GPPUD's control word is clocked into the line's pad, then both registers
// are written back to 0.
void clock_in_pull(int line, Pull pull) {
  static constexpr uint32_t GPPUD_CODE[] = {GPPUD_OFF, GPPUD_DOWN, GPPUD_UP};
  volatile unsigned int* clock = gpio_register(GPPUDCLK0) + line / 32;
  mmio_store(gpio_register(GPPUD), GPPUD_CODE[static_cast<int>(pull)]);
  delayMicroseconds(PULL_SETTLE_US);
  mmio_store(clock, line_bit(line % 32));
  delayMicroseconds(PULL_SETTLE_US);
  mmio_store(gpio_register(GPPUD), GPPUD_OFF);
  mmio_store(clock, 0);
}

// The BCM2711 keeps each line's pull in two bits of its own.
void write_pull_field(int line, Pull pull) {
  static constexpr uint32_t FIELD_CODE[] = {GPIO_PUP_PDN_NONE, GPIO_PUP_PDN_DOWN, GPIO_PUP_PDN_UP};
  volatile unsigned int* reg = gpio_register(GPIO_PUP_PDN_CNTRL_REG0) + line / GPIO_PUP_PDN_LINES;
  unsigned shift = 2 * (line % GPIO_PUP_PDN_LINES);
  uint32_t field = FIELD_CODE[static_cast<int>(pull)] << shift;
  mmio_store(reg, (mmio_load(reg) & ~(GPIO_PUP_PDN_MASK << shift)) | field);
}

void set_pull(int line, Pull pull) {
  if (pulls_per_line()) {
    write_pull_field(line, pull);
  } else {
    clock_in_pull(line, pull);
  }
}

}  // namespace

unsigned hwb::line_function(unsigned line) {
  return (mmio_load(gpio.regs + gpfsel_index(line)) >> gpfsel_shift(line)) & GPIO_FSEL_MASK;
}

void pinMode(int pin, Pinmode mode) {
  int line = raspberryPinNumber(pin);
  if (line == NO_GPIO_LINE) return;
  if (!gpio_mapped()) {
    kernel_pin_mode(pin, line, mode);
  } else if (mode == PINMODE_OUTPUT) {
    // Through input first: the line is code 000 between the two writes.
    clear_function(line);
    set_output_bit(line);
  } else if (mode == PINMODE_INPUT) {
    clear_function(line);
  } else if (mode == PINMODE_INPUT_PULLUP || mode == PINMODE_INPUT_PULLDOWN || mode == PINMODE_INPUT_NOPULL) {
    // The pull first, so that the line never floats as an input.
    set_pull(line, mode == PINMODE_INPUT_PULLUP ? Pull::UP : mode == PINMODE_INPUT_PULLDOWN ? Pull::DOWN : Pull::OFF);
    clear_function(line);
  }
}

void digitalWrite(int pin, int value) {
  int line = raspberryPinNumber(pin);
  if (line != NO_GPIO_LINE) {
    if (!gpio_mapped()) {
      kernel_write(line, value);
    } else if (value == 1) {
      mmio_store(gpio_register(GPSET0), line_bit(line));
    } else if (value == 0) {
      mmio_store(gpio_register(GPCLR0), line_bit(line));
    }
  }
  delayMicroseconds(1);
}

// A board pin without a line reads low.
int digitalRead(int pin) {
  int line = raspberryPinNumber(pin);
  if (line == NO_GPIO_LINE) return 0;
  if (!gpio_mapped()) return kernel_read(line);
  return (mmio_load(gpio_register(GPLEV0)) & line_bit(line)) != 0 ? 1 : 0;
}

namespace {

// Bit position of the i-th bit moved: only the exact MSB-first value reverses.
unsigned bit_position(bcm2835SPIBitOrder order, unsigned i) { return order == BIT_ORDER_MSB_FIRST ? 7 - i : i; }

}  // namespace

uint8_t shiftIn(uint8_t dataPin, uint8_t clockPin, bcm2835SPIBitOrder order) {
  uint8_t value = 0;
  for (unsigned i = 0; i < 8; ++i) {
    digitalWrite(clockPin, 1);
    value = static_cast<uint8_t>(value | (digitalRead(dataPin) << bit_position(order, i)));
    digitalWrite(clockPin, 0);
  }
  return value;
}

void shiftOut(uint8_t dataPin, uint8_t clockPin, bcm2835SPIBitOrder order, uint8_t value) {
  for (unsigned i = 0; i < 8; ++i) {
    digitalWrite(dataPin, (value >> bit_position(order, i)) & 1);
    digitalWrite(clockPin, 1);
    digitalWrite(clockPin, 0);
  }
}
