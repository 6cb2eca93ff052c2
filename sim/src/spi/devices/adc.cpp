// SPDX-License-Identifier: MIT
#include "spi/devices/adc.h"

#include <utility>

namespace hwsim {

namespace {

// Simulates the converter one clock at a time: exchange splits each byte into bits for clock,
// which waits for the start bit, collects the configuration and then shifts the result out. select
// must come before each conversion, since it alone rewinds that sequence; the samples outlive it.
constexpr unsigned CONFIG_BITS = 4, RESULT_BITS = 10;
constexpr unsigned SGL = 0x8;

}  // namespace

void SpiAdcDevice::select() {
  started_ = false;
  config_bits_ = config_seen_ = after_ = 0;
}

uint8_t SpiAdcDevice::exchange(uint8_t mosi) {
  uint8_t miso = 0;
  for (int bit = 7; bit >= 0; --bit) miso = static_cast<uint8_t>(miso << 1 | clock((mosi >> bit) & 1));
  return miso;
}

int SpiAdcDevice::clock(int mosi) {
  if (!started_) {
    started_ = mosi != 0;
    return 0;
  }
  if (config_seen_ < CONFIG_BITS) {
    config_bits_ = config_bits_ << 1 | static_cast<unsigned>(mosi);
    // The result is fixed here, so a set() during the answer shows only in the next conversion.
    if (++config_seen_ == CONFIG_BITS) result_ = converted();
    return 0;
  }
  unsigned k = after_++;  // 0 sample, 1 null bit, 2 to 11 MSB first, 12 to 20 LSB first
  if (k >= 2 && k < 2 + RESULT_BITS) return (result_ >> (RESULT_BITS - 1 - (k - 2))) & 1;
  // k = 12 gives B1 and k = 20 gives B9.
  if (k >= 2 + RESULT_BITS && k < 1 + 2 * RESULT_BITS) return (result_ >> (k - 1 - RESULT_BITS)) & 1;
  return 0;
}

unsigned SpiAdcDevice::converted() const {
  unsigned d = config_bits_ & 7;
  if ((config_bits_ & SGL) != 0) return samples_[d];
  unsigned plus = samples_[d & 6], minus = samples_[d | 1];
  // Configuration 0001 has d = 1: the pair is channels 0 and 1, and the swap makes channel 1 the
  // plus input.
  if ((d & 1) != 0) std::swap(plus, minus);
  return plus > minus ? plus - minus : 0;
}

bool SpiAdcDevice::set(unsigned channel, unsigned sample) {
  if (channel >= CHANNELS || sample > MAX_SAMPLE) return false;
  samples_[channel] = static_cast<uint16_t>(sample);
  return true;
}

}  // namespace hwsim
