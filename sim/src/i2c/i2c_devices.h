// SPDX-License-Identifier: MIT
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

#include <map>
#include <memory>
#include <string>

#include "i2c/devices/i2c_device.h"

namespace hwsim {

using I2cBus = std::map<unsigned, std::unique_ptr<I2cDevice>>;

// Parses a device list into `bus`; on failure returns false, says why in
// `why` and leaves `bus` alone.
bool parse_i2c_devices(const std::string& text, I2cBus& bus, std::string& why);

}  // namespace hwsim

#endif
