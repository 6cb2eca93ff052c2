// SPDX-License-Identifier: MIT
#include "i2c/devices/tmp105.h"

namespace hwsim {

namespace {

// Serves registers over the bus by counting the bytes since start(), which tells high from low in
// both directions, and cuts the temperature to the configured resolution only when it is read.
constexpr unsigned TEMPERATURE = 0, CONFIGURATION = 1, T_LOW = 2;
constexpr unsigned RESOLUTION_SHIFT = 5;
constexpr uint16_t LIMIT_MASK = 0xFFF0;

}  // namespace

void Tmp105Device::start(bool read) {
  pointer_pending_ = !read;
  moved_ = 0;
}

void Tmp105Device::receive(uint8_t byte) {
  if (pointer_pending_) {
    pointer_ = byte & (REGISTERS - 1);
    pointer_pending_ = false;
    return;
  }
  unsigned n = moved_++;
  if (pointer_ == CONFIGURATION) {
    if (n == 0) config_ = byte;
  } else if (pointer_ >= T_LOW) {
    if (n == 0) high_ = byte;
    // The limit changes only once its second byte arrives, so a write that ends after the high
    // byte leaves the old value; 0x4B then 0x0F stores 0x4B00.
    if (n == 1) limits_[pointer_ - T_LOW] = static_cast<uint16_t>((high_ << 8 | byte) & LIMIT_MASK);
  }
}

uint8_t Tmp105Device::send() {
  unsigned n = moved_++;
  if (pointer_ == CONFIGURATION) return config_;
  uint16_t word = shown(pointer_);
  return static_cast<uint8_t>(n % 2 == 0 ? word >> 8 : word);
}

uint16_t Tmp105Device::shown(unsigned reg) const {
  if (reg != TEMPERATURE) return limits_[reg - T_LOW];
  // Resolution bits of 0 give 9 bits and a mask of 0xFF80, so a stored 0x1950 reads as 0x1900; 3
  // gives 12 bits and 0xFFF0.
  unsigned bits = 9 + ((config_ >> RESOLUTION_SHIFT) & 3);
  return static_cast<uint16_t>(temperature_ & (0xFFFF << (16 - bits)));
}

bool Tmp105Device::set(unsigned reg, unsigned word) {
  if (reg >= REGISTERS || word > (reg == CONFIGURATION ? 0xFFu : 0xFFFFu)) return false;
  if (reg == TEMPERATURE) {
    temperature_ = static_cast<uint16_t>(word & LIMIT_MASK);
  } else if (reg == CONFIGURATION) {
    config_ = static_cast<uint8_t>(word);
  } else {
    limits_[reg - T_LOW] = static_cast<uint16_t>(word & LIMIT_MASK);
  }
  return true;
}

}  // namespace hwsim
