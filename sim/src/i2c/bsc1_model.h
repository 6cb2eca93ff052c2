// SPDX-License-Identifier: MIT
// BSC1 as the rest of the board reaches it while the program runs. Callers
// hold the board's lock; each call brings the board up first.
#ifndef HWSIM_BSC1_MODEL_H
#define HWSIM_BSC1_MODEL_H

#include <cstdint>
#include <string>

#include "i2c/devices/i2c_device.h"

namespace hwsim {

// Replaces every device on the bus with those of `list` (HWBRIDGE_SIM_I2C's
// form); a transfer under way is dropped. On a list that does not parse the
// bus stays as it was and `why` says why.
bool set_i2c_devices(const std::string& list, std::string& why);
// The device at `address`, or nullptr.
I2cDevice* i2c_device(unsigned address);
// The whole DIV word, reserved bits included.
void set_bsc1_div(uint32_t word);
// A controller that does nothing: writes are lost, S reads `status` and every
// other register 0. false gives back the working controller, idle.
void set_bsc1_dead(bool dead, uint32_t status);

}  // namespace hwsim

#endif
