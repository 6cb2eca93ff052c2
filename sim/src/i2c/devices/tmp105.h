// SPDX-License-Identifier: MIT
// A TMP105-class temperature sensor: four registers behind a pointer.
#ifndef HWSIM_I2C_TMP105_H
#define HWSIM_I2C_TMP105_H

#include "i2c/devices/i2c_device.h"

namespace hwsim {

// The first byte written sets the pointer (its two low bits): 0 temperature
// (read-only), 1 configuration (one byte), 2 T_low, 3 T_high (two bytes,
// high first, the low four bits always 0). Reads hand out the register the
// pointer selects, over and over. The temperature is 1/256 degC per step,
// left-aligned; it reads with the resolution that configuration bits R1:R0
// (6:5) choose, 9 to 12 bits, the bits below that 0. The alert pin, shutdown
// and one-shot conversions are not modelled.
class Tmp105Device : public I2cDevice {
 public:
  static constexpr unsigned REGISTERS = 4;

  void start(bool read) override;
  void receive(uint8_t byte) override;
  uint8_t send() override;
  // Register = word: the temperature as its register reads at 12 bits,
  // configuration 0 to 255, T_low and T_high 0 to 0xFFFF.
  bool set(unsigned reg, unsigned word) override;
  const char* pairs() const override { return "register=word (0 to 3, 0 to 65535)"; }
  bool stored() const override { return !pointer_pending_ && moved_ > 0; }

 private:
  uint16_t shown(unsigned reg) const;

  uint16_t temperature_ = 0;
  uint8_t config_ = 0;
  uint16_t limits_[2] = {0x4B00, 0x5000};  // T_low 75 degC, T_high 80 degC
  unsigned pointer_ = 0;
  unsigned moved_ = 0;  // bytes of this transaction past the pointer
  bool pointer_pending_ = false;
  uint8_t high_ = 0;  // of a limit being written
};

}  // namespace hwsim

#endif
