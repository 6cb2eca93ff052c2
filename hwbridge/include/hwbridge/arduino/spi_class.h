// SPDX-License-Identifier: MIT
// The sketch's SPI: Arduino's SPIClass on SPI0's data lines. The chip
// select is the sketch's own pin (any board pin, 10 as on an Uno): the
// controller's CE0 and CE1 stay off the header, so pin 10 is a plain pin.
#ifndef HWBRIDGE_ARDUINO_SPI_CLASS_H
#define HWBRIDGE_ARDUINO_SPI_CLASS_H

#include <cstddef>
#include <cstdint>

namespace hwb {
namespace arduino {

constexpr uint8_t SPI_MODE0 = 0;
constexpr uint8_t SPI_MODE1 = 1;
constexpr uint8_t SPI_MODE2 = 2;
constexpr uint8_t SPI_MODE3 = 3;

// setClockDivider's dividers of an Uno's 16 MHz: SCLK is at most 16 MHz / n.
constexpr uint8_t SPI_CLOCK_DIV2 = 2;
constexpr uint8_t SPI_CLOCK_DIV4 = 4;
constexpr uint8_t SPI_CLOCK_DIV8 = 8;
constexpr uint8_t SPI_CLOCK_DIV16 = 16;
constexpr uint8_t SPI_CLOCK_DIV32 = 32;
constexpr uint8_t SPI_CLOCK_DIV64 = 64;
constexpr uint8_t SPI_CLOCK_DIV128 = 128;

// A clock of at most `clock` Hz (the smallest even divider of the core
// clock that gives no more), the bit order and the data mode.
class SPISettings {
 public:
  constexpr SPISettings() = default;
  constexpr SPISettings(uint32_t clock, uint8_t bitOrder, uint8_t dataMode)
      : clock_(clock), bitOrder_(bitOrder), dataMode_(dataMode) {}

 private:
  friend class SPIClass;
  uint32_t clock_ = 4000000;
  uint8_t bitOrder_ = 1;  // MSBFIRST
  uint8_t dataMode_ = SPI_MODE0;
};

// SPI0 shifts the most significant bit first only: LSBFIRST reverses each
// byte's bits on the way out and on the way in.
class SPIClass {
 public:
  constexpr SPIClass() = default;

  // SCLK, MOSI and MISO to SPI0; pin 10 an output at HIGH, as an Uno's SS.
  void begin();
  // Gives SCLK, MOSI and MISO back to the GPIO block.
  void end();
  void beginTransaction(SPISettings settings);
  void endTransaction() {}
  void usingInterrupt(uint8_t interruptNumber) { (void)interruptNumber; }
  void notUsingInterrupt(uint8_t interruptNumber) { (void)interruptNumber; }

  uint8_t transfer(uint8_t data);
  // Most significant byte first; with LSBFIRST the least significant.
  uint16_t transfer16(uint16_t data);
  // Each byte is sent and replaced by its answer.
  void transfer(void* buffer, size_t count);

  void setBitOrder(uint8_t bitOrder);
  void setDataMode(uint8_t dataMode);
  void setClockDivider(uint8_t divider);

 private:
  void exchange(uint8_t* bytes, size_t count);

  bool lsbFirst_ = false;
};

extern SPIClass SPI;

}  // namespace arduino
}  // namespace hwb

#endif
