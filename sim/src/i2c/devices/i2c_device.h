// SPDX-License-Identifier: MIT
// What a device on the virtual board's I2C bus implements: BSC1 drives it
// through this interface, transaction by transaction.
#ifndef HWSIM_I2C_DEVICE_H
#define HWSIM_I2C_DEVICE_H

#include <cstdint>
#include <string>

namespace hwsim {

// How a device misbehaves, in every transaction addressed to it. Byte counts
// are data bytes of that transaction.
struct I2cQuirks {
  bool nack = false;      // does not acknowledge its address: ERR
  long clkt_after = -1;   // after this many bytes holds SCL past the time-out: CLKT (-1: never)
  long short_after = -1;  // ends the transaction after this many bytes, no flag (-1: never)
  unsigned stretch = 0;   // status polls for which it holds SCL before acknowledging its address
  unsigned busy_us = 0;   // after a write that stored bytes and a stop, how long it does not acknowledge
};

class I2cDevice {
 public:
  virtual ~I2cDevice() = default;
  // A transaction addressed to the device was acknowledged.
  virtual void start(bool read) = 0;
  virtual void receive(uint8_t byte) = 0;  // from the master
  virtual uint8_t send() = 0;              // to the master
  // A stop on the bus: the end of the transactions since the last one (a
  // repeated start ends none). Every device on the bus sees it.
  virtual void stop() {}
  // key=value of the device list or the test API; false when out of range.
  virtual bool set(unsigned key, unsigned value) = 0;
  // What set() takes, for the list's error message.
  virtual const char* pairs() const = 0;
  // image=PATH of the device list: the file that backs the cells.
  virtual bool image(const std::string& path, std::string& why) {
    (void)path;
    why = "takes no image";
    return false;
  }
  // Whether the write transaction in progress stored a byte (past a pointer
  // or an address): what a write cycle follows.
  virtual bool stored() const { return false; }

  I2cQuirks quirks;
  uint64_t busy_until_us = 0;  // on the board's clock
};

}  // namespace hwsim

#endif
