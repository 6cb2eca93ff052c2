// SPDX-License-Identifier: MIT
// The sketch's Serial: Arduino's HardwareSerial on the library's port (the
// UART's terminal device that SerialPi opens).
#ifndef HWBRIDGE_ARDUINO_HARDWARE_SERIAL_H
#define HWBRIDGE_ARDUINO_HARDWARE_SERIAL_H

#include <cstddef>
#include <cstdint>

#include "hwbridge/arduino/stream.h"

namespace hwb {
namespace arduino {

// Frame formats for begin, with an Uno's values: data bits, parity (None,
// Even, Odd), stop bits.
constexpr uint8_t SERIAL_5N1 = 0x00, SERIAL_6N1 = 0x02, SERIAL_7N1 = 0x04, SERIAL_8N1 = 0x06;
constexpr uint8_t SERIAL_5N2 = 0x08, SERIAL_6N2 = 0x0A, SERIAL_7N2 = 0x0C, SERIAL_8N2 = 0x0E;
constexpr uint8_t SERIAL_5E1 = 0x20, SERIAL_6E1 = 0x22, SERIAL_7E1 = 0x24, SERIAL_8E1 = 0x26;
constexpr uint8_t SERIAL_5E2 = 0x28, SERIAL_6E2 = 0x2A, SERIAL_7E2 = 0x2C, SERIAL_8E2 = 0x2E;
constexpr uint8_t SERIAL_5O1 = 0x30, SERIAL_6O1 = 0x32, SERIAL_7O1 = 0x34, SERIAL_8O1 = 0x36;
constexpr uint8_t SERIAL_5O2 = 0x38, SERIAL_6O2 = 0x3A, SERIAL_7O2 = 0x3C, SERIAL_8O2 = 0x3E;

// An Uno's transmit buffer, which availableForWrite measures against.
constexpr int SERIAL_TX_BUFFER_SIZE = 64;

class HardwareSerial : public Stream {
 public:
  constexpr HardwareSerial() = default;

  // Any rate: those that termios names as they are, any other through the
  // kernel's call for arbitrary rates; a port that refuses the rate says so
  // on standard error.
  void begin(unsigned long baud, uint8_t config = SERIAL_8N1);
  void end();

  int available() override;
  int peek() override;
  int read() override;
  // Room in a 64-byte buffer: 63 less what the kernel still has to send.
  int availableForWrite() override;
  // Waits until every byte written has gone out.
  void flush() override;
  size_t write(uint8_t byte) override;
  size_t write(const uint8_t* buffer, size_t size) override;
  using Print::write;

  // Always true, as on an Uno: the port needs no host to be there.
  explicit operator bool() { return true; }

 protected:
  void awaitInput(unsigned long ms) override;

 private:
  int fd() const;

  bool open_ = false;
  int held_ = -1;  // the byte that peek took from the port
};

extern HardwareSerial Serial;

// For the sketch runner: whether serialEvent() is due (bytes are waiting).
bool serial_event_due();

}  // namespace arduino
}  // namespace hwb

#endif
