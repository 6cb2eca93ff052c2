// SPDX-License-Identifier: MIT
// analogRead: the eight-channel converter at address 8 on the I2C bus, one
// command byte and two reads through Wire.
#include <cstdint>

#include "hwbridge.h"

namespace {

constexpr uint8_t ADC_ADDRESS = 8;
constexpr int ADC_CHANNELS = 8;
// Channel select commands of the converter; bits 6..4 do not follow the
// channel number.
constexpr unsigned char ADC_COMMAND[ADC_CHANNELS] = {0xDC, 0x9C, 0xCC, 0x8C, 0xAC, 0xEC, 0xBC, 0xFC};
constexpr int ADC_NIBBLE = 16;  // a sample's bits move four places between the two bytes
constexpr int ADC_FULL_SCALE = 4095;
constexpr int ANALOG_FULL_SCALE = 1023;

}  // namespace

// A channel outside 0 to 7 has no command: nothing goes on the bus.
int analogRead(int channel) {
  if (channel < 0 || channel >= ADC_CHANNELS) return 0;
  Wire.begin();
  Wire.beginTransmission(ADC_ADDRESS);
  Wire.write(static_cast<char>(ADC_COMMAND[channel]));
  int high = Wire.read();
  int low = Wire.read();
  // 12 bits, left-aligned: bits 11..4 in the first byte, bits 3..0 in the
  // upper nibble of the second; its low nibble is not part of the sample.
  int sample = high * ADC_NIBBLE + low / ADC_NIBBLE;
  return sample * ANALOG_FULL_SCALE / ADC_FULL_SCALE;
}
