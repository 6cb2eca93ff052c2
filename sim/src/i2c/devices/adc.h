// SPDX-License-Identifier: MIT
#ifndef HWSIM_I2C_ADC_H
#define HWSIM_I2C_ADC_H

#include <cstdint>

#include "i2c/devices/i2c_device.h"

namespace hwsim {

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

}  // namespace hwsim

#endif
