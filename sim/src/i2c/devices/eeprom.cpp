// SPDX-License-Identifier: MIT
#include "i2c/devices/eeprom.h"

#include <cstring>

namespace hwsim {

// Address and data bytes arrive through the same call and are told apart by a count that start()
// resets, while the image is told of each changed cell.
EepromDevice::EepromDevice() { std::memset(cells_, 0xFF, sizeof cells_); }

void EepromDevice::receive(uint8_t byte) {
  if (address_bytes_ == 0) {
    address_ = (byte << 8) % SIZE;
    ++address_bytes_;
  } else if (address_bytes_ == 1) {
    address_ = (address_ & 0xF00) | byte;
    ++address_bytes_;
  } else {
    cells_[address_] = byte;
    image_.mark(address_);
    stored_ = true;
    // Only the low five bits advance, so a write at 0x3F is followed by one at 0x20, not 0x40.
    address_ = (address_ & ~(PAGE - 1)) | ((address_ + 1) & (PAGE - 1));
  }
}

uint8_t EepromDevice::send() {
  uint8_t byte = cells_[address_];
  address_ = (address_ + 1) % SIZE;
  return byte;
}

bool EepromDevice::set(unsigned address, unsigned byte) {
  if (address >= SIZE || byte > 0xFF) return false;
  cells_[address] = static_cast<uint8_t>(byte);
  image_.store(cells_, address, 1);
  return true;
}

}  // namespace hwsim
