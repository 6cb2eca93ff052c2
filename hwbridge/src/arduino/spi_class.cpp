// SPDX-License-Identifier: MIT
// The sketch's SPI on SPIPi's transfers. The controller's chip selects are
// never put on the header, so the sketch's own pin is the only one a device
// sees; the CS field stays 0 and selects nothing outside the chip.
#include "hwbridge/arduino/spi_class.h"

#include "backend.h"
#include "core_clock.h"
#include "hwbridge.h"
#include "registers.h"

namespace hwb {
namespace arduino {

SPIClass SPI;

namespace {

// BCM GPIO 9 to 11: MISO, MOSI, SCLK. CE1 and CE0 (7 and 8) stay the sketch's.
constexpr unsigned char FIRST_DATA_LINE = 9;
constexpr unsigned char LAST_DATA_LINE = 11;
constexpr int SLAVE_SELECT = 10;  // board pin, CE0's line: an Uno's SS
constexpr uint32_t UNO_CLOCK_HZ = 16000000;
constexpr uint32_t SPI0_SLOWEST_DIVIDER = 65536;  // CDIV 0
constexpr uint8_t MODE_MASK = 0x3;

uint8_t reversed(uint8_t byte) {
  uint8_t out = 0;
  for (int i = 0; i < 8; ++i) out = static_cast<uint8_t>(out << 1 | ((byte >> i) & 1));
  return out;
}

void set_data_lines(unsigned char function) {
  for (unsigned char line = FIRST_DATA_LINE; line <= LAST_DATA_LINE; ++line) bcm2835_gpio_fsel(line, function);
}

}  // namespace

// On the kernel path the kernel's SPI driver holds the data lines and CE0
// (pin 10): spidev's own select frames each transfer, and the sketch's own
// select goes on another pin.
void SPIClass::begin() {
  if (kernel_path()) return ::SPI.begin();
  set_data_lines(GPIO_FSEL_ALT0);
  volatile unsigned int* cs = spi0 + REG(SPI0_CS);
  bcm2835_peri_write(cs, 0);
  bcm2835_peri_write_nb(cs, SPI0_CS_CLEAR);
  ::digitalWrite(SLAVE_SELECT, HIGH);
  ::pinMode(SLAVE_SELECT, PINMODE_OUTPUT);
}

void SPIClass::end() {
  if (!kernel_path()) set_data_lines(GPIO_FSEL_INPT);
}

void SPIClass::beginTransaction(SPISettings settings) {
  ::SPI.beginTransaction(::SPISettings(settings.clock_, BIT_ORDER_MSB_FIRST, settings.dataMode_ & MODE_MASK));
  setBitOrder(settings.bitOrder_);
}

void SPIClass::setBitOrder(uint8_t bitOrder) { lsbFirst_ = bitOrder == LSBFIRST; }

void SPIClass::setDataMode(uint8_t dataMode) { ::SPI.setDataMode(dataMode & MODE_MASK); }

void SPIClass::setClockDivider(uint8_t divider) {
  uint32_t hz = divider == 0 ? UNO_CLOCK_HZ : UNO_CLOCK_HZ / divider;
  ::SPI.setClockDivider(static_cast<unsigned short>(even_divider(hz, SPI0_SLOWEST_DIVIDER)));
}

uint8_t SPIClass::transfer(uint8_t data) {
  exchange(&data, 1);
  return data;
}

uint16_t SPIClass::transfer16(uint16_t data) {
  auto high = static_cast<uint8_t>(data >> 8);
  auto low = static_cast<uint8_t>(data);
  uint8_t bytes[2] = {lsbFirst_ ? low : high, lsbFirst_ ? high : low};
  exchange(bytes, 2);
  return lsbFirst_ ? static_cast<uint16_t>(bytes[1] << 8 | bytes[0]) : static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

void SPIClass::transfer(void* buffer, size_t count) { exchange(static_cast<uint8_t*>(buffer), count); }

// One chip-select period of the controller's for the whole buffer.
void SPIClass::exchange(uint8_t* bytes, size_t count) {
  if (lsbFirst_) {
    for (size_t i = 0; i < count; ++i) bytes[i] = reversed(bytes[i]);
  }
  char* raw = reinterpret_cast<char*>(bytes);
  ::SPI.transfernb(raw, raw, static_cast<unsigned int>(count));
  if (lsbFirst_) {
    for (size_t i = 0; i < count; ++i) bytes[i] = reversed(bytes[i]);
  }
}

}  // namespace arduino
}  // namespace hwb
