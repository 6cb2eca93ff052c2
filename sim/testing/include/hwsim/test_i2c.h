// SPDX-License-Identifier: MIT
// Test access to the virtual board's I2C bus (BSC1 and the devices on it).
#ifndef HWSIM_TEST_I2C_H
#define HWSIM_TEST_I2C_H

#include <cstdint>
#include <string>

namespace hwsim::test {

// Replaces every device on the bus with those of `list`, written as
// HWBRIDGE_SIM_I2C takes it (e.g. "adc@8:0=2748;mem@0x50/short=2"); a
// transfer under way is dropped. On a list that does not parse the bus stays
// as it was, and the reason goes to `why` when given.
bool set_i2c_devices(const std::string& list, std::string* why = nullptr);

// A sample (0 to 4095) of a channel (0 to 7) of the converter at `address`;
// false when there is no converter there or a number is out of range.
bool set_adc_sample(unsigned address, unsigned channel, unsigned sample);

// A register of the mem device at `address`: its byte, or -1 when there is
// no mem device there.
int mem_register(unsigned address, unsigned reg);
bool set_mem_register(unsigned address, unsigned reg, uint8_t value);

// The whole DIV word, reserved bits included, as if the bus clock had been
// set up before the program ran.
void set_i2c_div(uint32_t word);

// A controller that does nothing, as on a board or emulator where BSC1 does
// not work: writes are lost, S reads `status` and every other register 0.
// false gives back the working controller, idle.
void set_bsc1_dead(bool dead, uint32_t status = 0);

}  // namespace hwsim::test

#endif
