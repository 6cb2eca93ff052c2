// SPDX-License-Identifier: MIT
// A 24C32-class serial EEPROM: 4096 bytes behind a two-byte address, written
// in 32-byte pages.
#ifndef HWSIM_I2C_EEPROM_H
#define HWSIM_I2C_EEPROM_H

#include "device_support/image_file.h"
#include "i2c/devices/i2c_device.h"

namespace hwsim {

// A write transaction starts with the address, high byte first (its top four
// bits ignored); the data bytes after it fill the page from there and wrap
// to the page's start, as the part's page buffer does. A read hands out from
// the current address, across pages, wrapping at the end of the memory. An
// unwritten part reads 0xFF, unless an image file backs it; the part writes
// its page at the stop, and so does the image.
class EepromDevice : public I2cDevice {
 public:
  static constexpr unsigned SIZE = 4096;
  static constexpr unsigned PAGE = 32;

  EepromDevice();
  void start(bool read) override {
    address_bytes_ = read ? 2 : 0;
    stored_ = false;
  }
  void receive(uint8_t byte) override;
  uint8_t send() override;
  void stop() override { image_.commit(cells_); }
  bool set(unsigned address, unsigned byte) override;
  const char* pairs() const override { return "address=byte (0 to 4095, 0 to 255) or image=PATH"; }
  bool image(const std::string& path, std::string& why) override { return image_.open(path, cells_, SIZE, why); }
  bool stored() const override { return stored_; }

 private:
  uint8_t cells_[SIZE];
  ImageFile image_;
  unsigned address_ = 0;
  unsigned address_bytes_ = 2;  // of the write transaction in progress
  bool stored_ = false;
};

}  // namespace hwsim

#endif
