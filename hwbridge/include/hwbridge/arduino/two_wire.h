// SPDX-License-Identifier: MIT
// The sketch's Wire: Arduino's TwoWire, a bus master on BSC1. Bytes written
// between beginTransmission and endTransmission wait in a buffer and go out
// at endTransmission as one transfer; requestFrom reads into a buffer that
// available, read and peek walk.
#ifndef HWBRIDGE_ARDUINO_TWO_WIRE_H
#define HWBRIDGE_ARDUINO_TWO_WIRE_H

#include <cstddef>
#include <cstdint>

#include "hwbridge/arduino/stream.h"

namespace hwb {
namespace arduino {

// An Uno's buffers: a transmission or request of more bytes is refused.
constexpr size_t WIRE_BUFFER_LENGTH = 32;

class TwoWire : public Stream {
 public:
  constexpr TwoWire() = default;

  void begin();
  // Slave mode: the board is a bus master only; says so and begins as master.
  void begin(uint8_t address);
  void begin(int address) { begin(static_cast<uint8_t>(address)); }
  // Gives SDA and SCL back to the GPIO block.
  void end();
  void setClock(uint32_t hz);
  // The library's own bound stands: a transfer gives up after a second
  // without progress. Only the flag is kept.
  void setWireTimeout(uint32_t timeoutUs = 25000, bool resetWithTimeout = false);
  bool getWireTimeoutFlag() { return timedOut_; }
  void clearWireTimeoutFlag() { timedOut_ = false; }

  void beginTransmission(uint8_t address);
  void beginTransmission(int address) { beginTransmission(static_cast<uint8_t>(address)); }
  // 0 sent, 1 more than 32 bytes (nothing sent), 2 address not
  // acknowledged, 3 data not acknowledged, 4 other error, 5 time-out.
  // With sendStop false the bytes wait, to be joined to the next
  // requestFrom by a repeated start (0 is returned; a failure shows as
  // requestFrom's count of 0).
  uint8_t endTransmission(bool sendStop = true);
  // The count of bytes read, 0 when the address went unanswered.
  uint8_t requestFrom(int address, int quantity, int sendStop = 1);
  // Writes `isize` bytes of `iaddress` (most significant first), then
  // reads, joined by a repeated start.
  uint8_t requestFrom(int address, int quantity, uint32_t iaddress, uint8_t isize, uint8_t sendStop);

  size_t write(uint8_t byte) override;
  size_t write(const uint8_t* data, size_t quantity) override;
  using Print::write;
  int available() override;
  int read() override;
  int peek() override;
  void flush() override {}

  // Slave mode's handlers: accepted, never called; each says so.
  void onReceive(void (*handler)(int));
  void onRequest(void (*handler)());

 private:
  uint8_t transmit();

  uint8_t txAddress_ = 0;
  uint8_t txBuffer_[WIRE_BUFFER_LENGTH] = {};
  size_t txLength_ = 0;
  bool transmitting_ = false;
  bool tooLong_ = false;
  bool waiting_ = false;  // a write held for a repeated start
  uint8_t rxBuffer_[WIRE_BUFFER_LENGTH] = {};
  size_t rxLength_ = 0;
  size_t rxIndex_ = 0;
  bool timedOut_ = false;
};

extern TwoWire Wire;

}  // namespace arduino
}  // namespace hwb

#endif
