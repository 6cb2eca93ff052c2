// SPDX-License-Identifier: MIT
#ifndef HWSIM_I2C_MEM_H
#define HWSIM_I2C_MEM_H

#include <cstdint>
#include <string>

#include "device_support/image_file.h"
#include "i2c/devices/i2c_device.h"

namespace hwsim {

// A 256-byte register file: the first byte written in a transaction sets the
// pointer, later ones are stored; reads hand out from the pointer. The
// pointer advances after every byte and wraps. An image file takes a
// transaction's bytes at the stop, as the small EEPROM it stands for does.
class MemDevice : public I2cDevice {
 public:
  void start(bool read) override {
    pointer_pending_ = !read;
    stored_ = false;
  }
  void receive(uint8_t byte) override;
  uint8_t send() override { return regs_[pointer_++]; }
  void stop() override { image_.commit(regs_); }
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

}  // namespace hwsim

#endif
