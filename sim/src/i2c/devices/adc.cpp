// SPDX-License-Identifier: MIT
#include "i2c/devices/adc.h"

namespace hwsim {

namespace {

// A command byte selects a channel and latches its sample in converted_; send() then hands that
// out in two bytes, so a later set() shows only after another command.
struct Command {
  uint8_t byte;
  unsigned channel;
};
constexpr Command ADC_COMMANDS[] = {{0xDC, 0}, {0x9C, 1}, {0xCC, 2}, {0x8C, 3},
                                    {0xAC, 4}, {0xEC, 5}, {0xBC, 6}, {0xFC, 7}};

}  // namespace

void AdcDevice::receive(uint8_t command) {
  converted_ = 0;  // a command of another kind converts nothing
  for (const Command& c : ADC_COMMANDS) {
    if (c.byte == command) converted_ = samples_[c.channel];
  }
  // The next read starts at the high byte again.
  handed_out_ = 0;
}

uint8_t AdcDevice::send() {
  // 0xABC goes out as 0xAB, then 0xC0, and repeats while reading continues.
  bool high = handed_out_++ % 2 == 0;
  return static_cast<uint8_t>(high ? converted_ >> 4 : (converted_ & 0xF) << 4);
}

bool AdcDevice::set(unsigned channel, unsigned sample) {
  if (channel >= CHANNELS || sample > MAX_SAMPLE) return false;
  samples_[channel] = static_cast<uint16_t>(sample);
  return true;
}

}  // namespace hwsim
