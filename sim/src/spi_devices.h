// Devices on the virtual board's SPI0 bus, and the device list that
// HWBRIDGE_SIM_SPI gives:
//
//   list    := device { ';' device }          (empty: nothing on the bus)
//   device  := kind [ '@' cs ] { '/' option } [ ':' key '=' value { ',' key '=' value } ]
//   kind    := loopback | flash | adc
//
// A device with '@cs' (0, 1 or 2) answers on that chip select only; one
// without answers on every chip select, and is then the only device. A chip
// select with no device reads 0. Numbers are decimal or 0x-prefixed hex.
// Options and key=value pairs are the kind's own: a flash takes
// program=US and erase=US (busy times, up to 10 s), id=0xMMTTCC (JEDEC ID),
// address=byte and image=PATH (a file of exactly its size that backs its
// cells); an adc channel=sample (0 to 7, 0 to 1023):
// `flash@0/erase=1000;adc@1:0=512`. Every kind takes the option held: its
// chip select is not wired and stays asserted from its first byte to the end
// of the run.
#ifndef HWSIM_SPI_DEVICES_H
#define HWSIM_SPI_DEVICES_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace hwsim {

class SpiDevice {
 public:
  virtual ~SpiDevice() = default;
  // Its chip select asserted (a TA period begins) and released.
  virtual void select() {}
  virtual void deselect() {}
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

// Answers each byte with itself.
class LoopbackDevice : public SpiDevice {
 public:
  uint8_t exchange(uint8_t mosi) override { return mosi; }
};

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

 private:
  std::shared_ptr<SpiDevice> device_;
  bool selected_ = false;
};

constexpr unsigned SPI_CHIP_SELECTS = 3;  // CS field value 3 drives no line
using SpiBus = std::array<std::shared_ptr<SpiDevice>, SPI_CHIP_SELECTS + 1>;

// Parses a device list into `bus`; on failure returns false, says why in
// `why` and leaves `bus` alone.
bool parse_spi_devices(const std::string& text, SpiBus& bus, std::string& why);

}  // namespace hwsim

#endif
