// SPDX-License-Identifier: MIT
#include "spi/devices/flash.h"

#include <algorithm>

#include "board_clock.h"

namespace hwsim {

namespace {

// Runs one flash command per chip-select period: select clears the period's state, exchange
// decodes the first byte and handles the rest, and deselect carries out a program or erase. Until
// then the cells are untouched, and page_ and address_ hold what is to be done. Changes to the
// cells are also passed to image_.
constexpr uint8_t PP = 0x02, READ = 0x03, WRDI = 0x04, RDSR = 0x05, WREN = 0x06, SE = 0x20, RDID = 0x9F;
constexpr uint8_t SR_WIP = 0x01, SR_WEL = 0x02;
constexpr unsigned ADDRESS_BYTES = 3;
constexpr uint64_t MAX_BUSY_US = 10000000;
constexpr uint64_t MAX_ID = 0xFFFFFF;

}  // namespace

bool FlashDevice::busy() const { return now_us() < busy_until_; }

uint8_t FlashDevice::status() const { return (busy() ? SR_WIP : 0) | (wel_ ? SR_WEL : 0); }

void FlashDevice::select() {
  moved_ = 0;
  command_ = 0;
  address_ = 0;
  page_.assign(PAGE, 0xFF);  // programs nothing
}

uint8_t FlashDevice::exchange(uint8_t mosi) {
  unsigned n = moved_++;
  if (n == 0) {
    command_ = mosi;
    // Decided once, on the first byte: a command refused here stays ignored even if the busy time
    // ends within the period.
    if (busy() && command_ != RDSR) command_ = 0;
    if (command_ == WREN) wel_ = true;
    if (command_ == WRDI) wel_ = false;
    return 0;
  }
  switch (command_) {
    case RDSR: return status();
    case RDID: return n <= sizeof id_ ? id_[n - 1] : 0;
    case READ:
    case PP:
    case SE:
      if (n <= ADDRESS_BYTES) {
        // The modulo drops address bits above the 1 MiB, so 10 00 00 means address 0.
        address_ = (address_ << 8 | mosi) % SIZE;
        return 0;
      }
      // Past the page's end the bytes wrap and replace those sent before.
      if (command_ == PP) page_[(address_ + n - 1 - ADDRESS_BYTES) % PAGE] = mosi;
      // PP and SE leave address_ at the address sent, which deselect needs to find the page or
      // sector.
      if (command_ != READ) return 0;
      {
        uint8_t byte = cells_[address_];
        address_ = (address_ + 1) % SIZE;
        return byte;
      }
    default: return 0;
  }
}

void FlashDevice::deselect() {
  bool addressed = moved_ > ADDRESS_BYTES;
  // A period cut short before the third address byte changes nothing and leaves WEL set.
  if (!wel_ || !addressed || (command_ != PP && command_ != SE)) return;
  if (command_ == PP) {
    unsigned page = address_ & ~(PAGE - 1);
    // The AND can only clear bits: F0 programmed with 3C becomes 30, and an FF left by select
    // keeps the cell.
    for (unsigned i = 0; i < PAGE; ++i) cells_[page | i] &= page_[i];
    image_.store(cells_.data(), page, PAGE);
    busy_until_ = now_us() + program_us_;
  } else {
    unsigned sector = address_ & ~(SECTOR - 1);
    std::fill(cells_.begin() + sector, cells_.begin() + sector + SECTOR, 0xFF);
    image_.store(cells_.data(), sector, SECTOR);
    busy_until_ = now_us() + erase_us_;
  }
  wel_ = false;
}

bool FlashDevice::option(const std::string& name, uint64_t n) {
  if (name == "id" && n <= MAX_ID) {
    // The highest byte goes first: 0x20BA18 is stored as 20, BA, 18.
    for (unsigned i = 0; i < sizeof id_; ++i) id_[i] = static_cast<uint8_t>(n >> (8 * (sizeof id_ - 1 - i)));
    return true;
  }
  if (n > MAX_BUSY_US || (name != "program" && name != "erase")) return false;
  (name == "program" ? program_us_ : erase_us_) = n;
  return true;
}

bool FlashDevice::set(unsigned address, unsigned byte) {
  if (address >= SIZE || byte > 0xFF) return false;
  // Written directly, so unlike PP it can turn 0 bits into 1 and needs neither WEL nor an idle
  // flash.
  cells_[address] = static_cast<uint8_t>(byte);
  image_.store(cells_.data(), address, 1);
  return true;
}

}  // namespace hwsim
