// SPDX-License-Identifier: MIT
// Devices on the virtual board's SPI0 bus, and the device list that
// HWBRIDGE_SIM_SPI gives:
//
//   list    := device { ';' device }          (empty: nothing on the bus)
//   device  := kind [ '@' select ] { '/' option } [ ':' key '=' value { ',' key '=' value } ]
//   kind    := loopback | flash | adc
//   select  := cs | 'gpio' line
//
// A device with '@cs' (0, 1 or 2) answers on that chip select only; one
// without answers on every chip select, and is then the only device. A chip
// select with no device reads 0. A device with '@gpioN' has its chip select
// wired to BCM line N (0 to 53), as a board whose program drives its own
// chip select is: it is selected while the program drives that line low as
// an output, and on BCM 8 or 7 in their alternate function 0 by the
// controller's CE0 or CE1, which the line then carries. Numbers are decimal or 0x-prefixed hex.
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
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "spi/devices/spi_device.h"

namespace hwsim {

constexpr unsigned SPI_CHIP_SELECTS = 3;  // CS field value 3 drives no line

// A device whose chip select is a GPIO line.
struct LineSelected {
  unsigned line;
  std::shared_ptr<SpiDevice> device;
};

// The devices by the controller's chip select (the CS field, 0 to 3), and
// those on GPIO lines.
struct SpiBus {
  std::array<std::shared_ptr<SpiDevice>, SPI_CHIP_SELECTS + 1> by_cs;
  std::vector<LineSelected> by_line;

  std::shared_ptr<SpiDevice>& operator[](size_t cs) { return by_cs[cs]; }
  const std::shared_ptr<SpiDevice>& operator[](size_t cs) const { return by_cs[cs]; }
  auto begin() const { return by_cs.begin(); }
  auto end() const { return by_cs.end(); }
};

// Parses a device list into `bus`; on failure returns false, says why in
// `why` and leaves `bus` alone.
bool parse_spi_devices(const std::string& text, SpiBus& bus, std::string& why);

// Whether the device on chip select `cs` is selected through that chip
// select's own line, CE0 or CE1: it is on that chip select alone and its
// select is wired.
bool selects_by_its_line(const SpiBus& bus, unsigned cs);

}  // namespace hwsim

#endif
