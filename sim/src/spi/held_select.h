// SPDX-License-Identifier: MIT
#ifndef HWSIM_SPI_HELD_SELECT_H
#define HWSIM_SPI_HELD_SELECT_H

#include <memory>
#include <utility>

#include "spi/devices/spi_device.h"

namespace hwsim {

// A device whose chip select is not wired (QEMU's raspi0 wires its SPI
// flash so): one chip-select period from its first byte on, never released.
class HeldSelect : public SpiDevice {
 public:
  explicit HeldSelect(std::shared_ptr<SpiDevice> device) : device_(std::move(device)) {}
  void select() override {
    if (!selected_) device_->select();
    selected_ = true;
  }
  uint8_t exchange(uint8_t mosi) override { return device_->exchange(mosi); }
  bool select_wired() const override { return false; }

 private:
  std::shared_ptr<SpiDevice> device_;
  bool selected_ = false;
};

}  // namespace hwsim

#endif
