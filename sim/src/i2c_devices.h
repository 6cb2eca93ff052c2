// Devices on the virtual board's I2C bus, and the device list that
// HWBRIDGE_SIM_I2C gives:
//
//   list    := device { ';' device }          (empty: nothing on the bus)
//   device  := kind '@' address { '/' option } [ ':' key '=' value { ',' key '=' value } ]
//   kind    := adc | mem | eeprom | tmp105
//   option  := nack | clkt[=N] | short=N | stretch=N | busy=US
//
// Numbers are decimal or 0x-prefixed hex; addresses are 7-bit (0 to 127).
// After ':', an adc takes channel=sample (0 to 7, 0 to 4095), a mem
// register=byte (0 to 255 each), an eeprom address=byte (0 to 4095, 0 to
// 255) and a tmp105 register=word: `adc@8:0=2748,3=4095;mem@0x50/short=2`,
// `eeprom@0x50:0=0x2A;tmp105@0x48:0=0x1900` (25 degC). A mem and an eeprom
// also take image=PATH, a file of exactly their size that backs their cells
// (no ',' or ';' in the path).
#ifndef HWSIM_I2C_DEVICES_H
#define HWSIM_I2C_DEVICES_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "image_file.h"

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

// The eight-channel converter: a command byte selects a channel and converts
// it; the following reads hand out the 12-bit sample left-aligned, high byte
// first, then the low nibble in the upper four bits, and so on alternately.
class AdcDevice : public I2cDevice {
 public:
  static constexpr unsigned CHANNELS = 8;
  static constexpr unsigned MAX_SAMPLE = 4095;

  void start(bool) override {}
  void receive(uint8_t command) override;
  uint8_t send() override;
  bool set(unsigned channel, unsigned sample) override;
  const char* pairs() const override { return "channel=sample (0 to 7, 0 to 4095)"; }

 private:
  uint16_t samples_[CHANNELS] = {};
  uint16_t converted_ = 0;
  unsigned handed_out_ = 0;  // bytes read since the last command
};

// A 256-byte register file: the first byte written in a transaction sets the
// pointer, later ones are stored; reads hand out from the pointer. The
// pointer advances after every byte and wraps.
class MemDevice : public I2cDevice {
 public:
  void start(bool read) override {
    pointer_pending_ = !read;
    stored_ = false;
  }
  void receive(uint8_t byte) override;
  uint8_t send() override { return regs_[pointer_++]; }
  bool set(unsigned reg, unsigned value) override;
  const char* pairs() const override { return "register=byte (0 to 255, 0 to 255) or image=PATH"; }
  bool image(const std::string& path, std::string& why) override { return image_.open(path, regs_, sizeof regs_, why); }
  bool stored() const override { return stored_; }
  uint8_t reg(unsigned index) const { return regs_[index & 0xFF]; }

 private:
  uint8_t regs_[256] = {};
  ImageFile image_;
  uint8_t pointer_ = 0;
  bool pointer_pending_ = false;
  bool stored_ = false;
};

using I2cBus = std::map<unsigned, std::unique_ptr<I2cDevice>>;

// Parses a device list into `bus`; on failure returns false, says why in
// `why` and leaves `bus` alone.
bool parse_i2c_devices(const std::string& text, I2cBus& bus, std::string& why);

}  // namespace hwsim

#endif
