// SPDX-License-Identifier: MIT
// A 25-series SPI NOR flash of 1 MiB with the JEDEC ID 20 20 14, as QEMU's
// m25p80 model answers; another ID can be given (QEMU's n25q128: 20 BA 18).
#ifndef HWSIM_SPI_FLASH_H
#define HWSIM_SPI_FLASH_H

#include <vector>

#include "device_support/image_file.h"
#include "spi/devices/spi_device.h"

namespace hwsim {

// Each chip-select period is one command, its first byte:
//   9F RDID         answers the JEDEC ID (20 20 14), then 0
//   05 RDSR         answers the status over and over: bit 0 WIP (busy),
//                   bit 1 WEL (write enabled)
//   06 WREN, 04 WRDI set and clear WEL
//   03 READ a2 a1 a0  the bytes from there on, wrapping at the end
//   02 PP a2 a1 a0 data...  programs (bits 1 to 0 only) within the page of
//                   256 bytes, wrapping to its start
//   20 SE a2 a1 a0  erases the 4 KiB sector to FF
// PP and SE need WEL and act when the chip select is released; WEL then
// clears and WIP shows for the busy time, on the board clock. While busy the
// flash ignores every command but RDSR. Bytes the flash does not drive read 0.
// A blank flash reads FF, unless an image file backs it.
class FlashDevice : public SpiDevice {
 public:
  static constexpr unsigned SIZE = 1 << 20;
  static constexpr unsigned PAGE = 256;
  static constexpr unsigned SECTOR = 4096;
  static constexpr uint64_t PROGRAM_US = 700;
  static constexpr uint64_t ERASE_US = 45000;

  FlashDevice() : cells_(SIZE, 0xFF) {}
  void select() override;
  void deselect() override;
  uint8_t exchange(uint8_t mosi) override;
  // program=US, erase=US: the busy times; id=0xMMTTCC: the JEDEC ID.
  bool option(const std::string& name, uint64_t n) override;
  const char* options() const override { return "held, program=US, erase=US up to 10000000, id=0xMMTTCC"; }
  bool set(unsigned address, unsigned byte) override;
  const char* pairs() const override { return "address=byte (0 to 1048575, 0 to 255) or image=PATH"; }
  bool image(const std::string& path, std::string& why) override { return image_.open(path, cells_.data(), SIZE, why); }

 private:
  bool busy() const;
  uint8_t status() const;

  std::vector<uint8_t> cells_;
  ImageFile image_;
  uint64_t program_us_ = PROGRAM_US, erase_us_ = ERASE_US;
  uint8_t id_[3] = {0x20, 0x20, 0x14};
  uint64_t busy_until_ = 0;
  bool wel_ = false;
  // The command of this chip-select period.
  uint8_t command_ = 0;
  unsigned moved_ = 0;  // bytes of the period so far
  unsigned address_ = 0;
  std::vector<uint8_t> page_;  // by offset in the page: PP data, programmed at the release
};

}  // namespace hwsim

#endif
