// SPDX-License-Identifier: MIT
#include "i2c/devices/mem.h"

namespace hwsim {

// Stores bus writes through a pointer that a transaction's first byte sets; being eight bits wide,
// it goes from 0xFF to 0 without a check.
void MemDevice::receive(uint8_t byte) {
  if (pointer_pending_) {
    pointer_ = byte;
    pointer_pending_ = false;
  } else {
    regs_[pointer_] = byte;
    image_.mark(pointer_++);
    stored_ = true;
  }
}

bool MemDevice::set(unsigned reg, unsigned value) {
  if (reg > 0xFF || value > 0xFF) return false;
  regs_[reg] = static_cast<uint8_t>(value);
  image_.store(regs_, reg, 1);
  return true;
}

}  // namespace hwsim
