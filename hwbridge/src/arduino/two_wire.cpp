// SPDX-License-Identifier: MIT
// The sketch's Wire, on the transfers that WirePi is made of. A held write
// (endTransmission(false)) stays in the transmit buffer until requestFrom
// joins it to the read, or anything else sends it with a stop.
#include "hwbridge/arduino/two_wire.h"

#include <cstdio>

#include "hwbridge.h"
#include "i2c_frames.h"
#include "registers.h"

namespace hwb {
namespace arduino {

TwoWire Wire;

namespace {

enum Status : uint8_t {
  SENT = 0,
  TOO_LONG = 1,
  ADDRESS_NACK = 2,
  DATA_NACK = 3,
  OTHER_ERROR = 4,
  TIME_OUT = 5,
};

void master_only(const char* what) {
  std::fprintf(stderr, "Wire.%s: this board is an I2C bus master only; slave mode is not available\n", what);
}

}  // namespace

void TwoWire::begin() { ::Wire.begin(); }

void TwoWire::begin(uint8_t address) {
  (void)address;
  master_only("begin(address)");
  begin();
}

void TwoWire::end() {
  if (waiting_) transmit();
  ::Wire.endTransmission();
}

void TwoWire::setClock(uint32_t hz) { ::Wire.setClock(hz); }

void TwoWire::setWireTimeout(uint32_t timeoutUs, bool resetWithTimeout) {
  (void)timeoutUs;
  (void)resetWithTimeout;
  timedOut_ = false;
}

void TwoWire::onReceive(void (*handler)(int)) {
  (void)handler;
  master_only("onReceive");
}

void TwoWire::onRequest(void (*handler)()) {
  (void)handler;
  master_only("onRequest");
}

void TwoWire::beginTransmission(uint8_t address) {
  if (waiting_) transmit();
  txAddress_ = address;
  txLength_ = 0;
  transmitting_ = true;
  tooLong_ = false;
}

size_t TwoWire::write(uint8_t byte) {
  if (!transmitting_ || txLength_ == WIRE_BUFFER_LENGTH) {
    tooLong_ = transmitting_;
    setWriteError();
    return 0;
  }
  txBuffer_[txLength_++] = byte;
  return 1;
}

size_t TwoWire::write(const uint8_t* data, size_t quantity) {
  size_t n = 0;
  while (n < quantity && write(data[n]) == 1) ++n;
  return n;
}

uint8_t TwoWire::endTransmission(bool sendStop) {
  transmitting_ = false;
  if (tooLong_) return TOO_LONG;
  // The controller can join only a write that fits its FIFO to the read.
  if (!sendStop && txLength_ > 0 && txLength_ <= BSC_FIFO_DEPTH) {
    waiting_ = true;
    return SENT;
  }
  return transmit();
}

// The transmit buffer as one write; an empty one as a one-byte read, since
// BSC1 cannot send an address without data.
uint8_t TwoWire::transmit() {
  waiting_ = false;
  ::Wire.beginTransmission(txAddress_);
  auto length = static_cast<unsigned>(txLength_);
  unsigned unsent = 0;
  char probe;
  uint8_t reason = length == 0 ? i2c_read_frame(&probe, 1)
                               : i2c_write_frame(reinterpret_cast<const char*>(txBuffer_), length, &unsent);
  switch (reason) {
    case I2C_OK: return unsent == 0 ? SENT : OTHER_ERROR;  // the device ended it early
    case I2C_NACK: return unsent < length ? DATA_NACK : ADDRESS_NACK;
    case I2C_CLOCK_TIMEOUT: timedOut_ = true; return TIME_OUT;
    default: return OTHER_ERROR;
  }
}

uint8_t TwoWire::requestFrom(int address, int quantity, int sendStop) {
  (void)sendStop;
  if (waiting_ && txAddress_ != address) transmit();
  rxIndex_ = 0;
  rxLength_ = 0;
  unsigned wanted = quantity <= 0                                     ? 0
                    : quantity > static_cast<int>(WIRE_BUFFER_LENGTH) ? WIRE_BUFFER_LENGTH
                                                                      : static_cast<unsigned>(quantity);
  if (wanted == 0) {
    if (waiting_) transmit();
    return 0;
  }
  ::Wire.beginTransmission(static_cast<unsigned char>(address));
  char* into = reinterpret_cast<char*>(rxBuffer_);
  unsigned received = 0;
  uint8_t reason;
  if (waiting_) {
    waiting_ = false;
    reason = i2c_write_read_frame(reinterpret_cast<const char*>(txBuffer_), static_cast<unsigned>(txLength_), into,
                                  wanted, &received);
  } else {
    reason = i2c_read_frame(into, wanted, &received);
  }
  if (reason == I2C_CLOCK_TIMEOUT) timedOut_ = true;
  rxLength_ = reason == I2C_OK || reason == I2C_DATA_LEFT ? received : 0;
  return static_cast<uint8_t>(rxLength_);
}

uint8_t TwoWire::requestFrom(int address, int quantity, uint32_t iaddress, uint8_t isize, uint8_t sendStop) {
  if (isize > 0) {
    beginTransmission(address);
    for (int shift = 8 * (isize > 4 ? 3 : isize - 1); shift >= 0; shift -= 8)
      write(static_cast<uint8_t>(iaddress >> shift));
    endTransmission(false);
  }
  return requestFrom(address, quantity, sendStop);
}

int TwoWire::available() { return static_cast<int>(rxLength_ - rxIndex_); }

int TwoWire::read() { return rxIndex_ < rxLength_ ? rxBuffer_[rxIndex_++] : -1; }

int TwoWire::peek() { return rxIndex_ < rxLength_ ? rxBuffer_[rxIndex_] : -1; }

}  // namespace arduino
}  // namespace hwb
