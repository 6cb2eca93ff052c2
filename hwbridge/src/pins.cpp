// Digital pins by board pin number, and bit-serial shifting built on them.
// Plain single accesses to the GPIO block; no system call on this path.
#include "board_internal.h"
#include "hwbridge.h"
#include "mmio.h"
#include "registers.h"

using namespace hwb;

namespace {

volatile unsigned int* gpio_register(uint32_t offset) { return gpio.regs + REG(offset); }

uint32_t line_bit(int line) { return 1u << line; }

// The GPIO line behind a board pin, or NO_GPIO_LINE when there is none or no
// register block to reach it through.
int usable_line(int pin) {
  int line = raspberryPinNumber(pin);
  return gpio_mapped() ? line : NO_GPIO_LINE;
}

// One read-modify-write cycle of the line's function-select register.
void clear_function(int line) {
  volatile unsigned int* reg = gpio.regs + gpfsel_index(line);
  mmio_store(reg, mmio_load(reg) & ~(GPIO_FSEL_MASK << gpfsel_shift(line)));
}

void set_output_bit(int line) {
  volatile unsigned int* reg = gpio.regs + gpfsel_index(line);
  mmio_store(reg, mmio_load(reg) | (GPIO_FSEL_OUTP << gpfsel_shift(line)));
}

}  // namespace

void pinMode(int pin, Pinmode mode) {
  int line = usable_line(pin);
  if (line == NO_GPIO_LINE) return;
  if (mode == PINMODE_OUTPUT) {
    // Through input first: the line is code 000 between the two writes.
    clear_function(line);
    set_output_bit(line);
  } else if (mode == PINMODE_INPUT) {
    clear_function(line);
  }
}

void digitalWrite(int pin, int value) {
  int line = usable_line(pin);
  if (line != NO_GPIO_LINE) {
    if (value == 1) {
      mmio_store(gpio_register(GPSET0), line_bit(line));
    } else if (value == 0) {
      mmio_store(gpio_register(GPCLR0), line_bit(line));
    }
  }
  delayMicroseconds(1);
}

// A board pin without a line reads low.
int digitalRead(int pin) {
  int line = usable_line(pin);
  if (line == NO_GPIO_LINE) return 0;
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
