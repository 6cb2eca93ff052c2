// SPDX-License-Identifier: MIT
// What a device on the virtual board's SPI0 bus implements: the controller
// selects it and exchanges bytes with it through this interface.
#ifndef HWSIM_SPI_DEVICE_H
#define HWSIM_SPI_DEVICE_H

#include <cstdint>
#include <string>

namespace hwsim {

class SpiDevice {
 public:
  virtual ~SpiDevice() = default;
  // Its chip select asserted (a TA period begins) and released.
  virtual void select() {}
  virtual void deselect() {}
  // false for a device whose chip select input is not wired to the header.
  virtual bool select_wired() const { return true; }
  // One byte each way, most significant bit first.
  virtual uint8_t exchange(uint8_t mosi) = 0;
  // '/name=N' of the device list; false for an option the kind lacks.
  virtual bool option(const std::string& name, uint64_t n) {
    (void)name;
    (void)n;
    return false;
  }
  // The options it takes, for the list's error message; every kind takes held.
  virtual const char* options() const { return "held"; }
  // key=value of the device list or the test API; false when out of range.
  virtual bool set(unsigned key, unsigned value) {
    (void)key;
    (void)value;
    return false;
  }
  virtual const char* pairs() const { return "none"; }
  // image=PATH of the device list: the file that backs the cells.
  virtual bool image(const std::string& path, std::string& why) {
    (void)path;
    why = "takes no image";
    return false;
  }
};

}  // namespace hwsim

#endif
