// SPDX-License-Identifier: MIT
// spidev over the kernel's SPI0 driver, as spi-bcm2835 runs it in polled
// mode: each SPI_IOC_MESSAGE a period with the chip select asserted, its
// transfers at their own speeds (the core clock's even divider, rounded up
// to the next slower clock), and the modes the controller has: CPOL, CPHA
// and an active-high chip select. It refuses LSB first and words other than
// 8 bits, as that driver does.
#include <errno.h>
#include <linux/spi/spidev.h>

#include <cstring>
#include <mutex>

#include "block.h"
#include "board_kind.h"
#include "board_lock.h"
#include "gpio/gpio_model.h"
#include "kernel/node_file.h"

namespace hwsim {

namespace {

constexpr uint32_t CS = 0x00, FIFO = 0x04, CLK = 0x08;
constexpr uint32_t CS_CPHA = 0x4, CS_CPOL = 0x8, CS_CLEAR = 0x30, CS_TA = 0x80, CS_DONE = 0x10000, CS_RXD = 0x20000,
                   CS_TXD = 0x40000;
constexpr unsigned CS_CSPOL0_SHIFT = 21;
constexpr unsigned FIRST_LINE = 7, LAST_LINE = 11;  // CE1, CE0, MISO, MOSI, SCLK
constexpr uint32_t MODES = SPI_CPHA | SPI_CPOL | SPI_CS_HIGH;
constexpr uint32_t CORE_CLOCK_HZ = 250000000;
constexpr uint32_t DEFAULT_SPEED_HZ = 10000000;  // the device tree's spi-max-frequency
constexpr unsigned STALL_POLLS = 100000;

uint32_t load(uint32_t offset) { return driver_load(peripheral_base() + SPI0_OFFSET + offset); }
void store(uint32_t offset, uint32_t value) { driver_store(peripheral_base() + SPI0_OFFSET + offset, value); }

int fail(int error) {
  errno = error;
  return -1;
}

// The smallest even divider that gives no more than `hz`; 0 (65536) the slowest.
uint32_t divider_for(uint32_t hz) {
  if (hz == 0 || hz < CORE_CLOCK_HZ / 65536) return 0;
  uint32_t d = (CORE_CLOCK_HZ + hz - 1) / hz;
  d += d & 1;
  return d < 2 ? 2 : d;
}

bool wait_for(uint32_t flag) {
  for (unsigned polls = 0; polls < STALL_POLLS; ++polls) {
    if (load(CS) & flag) return true;
  }
  return false;
}

class Spidev : public NodeFile {
 public:
  explicit Spidev(unsigned cs) : cs_(cs) {}

  int ioctl(unsigned long request, void* arg) override {
    switch (request) {
      case SPI_IOC_WR_MODE: return set_mode(*static_cast<uint8_t*>(arg));
      case SPI_IOC_WR_MODE32: return set_mode(*static_cast<uint32_t*>(arg));
      case SPI_IOC_RD_MODE: *static_cast<uint8_t*>(arg) = static_cast<uint8_t>(mode_); return 0;
      case SPI_IOC_RD_MODE32: *static_cast<uint32_t*>(arg) = mode_; return 0;
      case SPI_IOC_WR_LSB_FIRST: return *static_cast<uint8_t*>(arg) != 0 ? fail(EINVAL) : 0;
      case SPI_IOC_RD_LSB_FIRST: *static_cast<uint8_t*>(arg) = 0; return 0;
      case SPI_IOC_WR_BITS_PER_WORD: return bits_ok(*static_cast<uint8_t*>(arg)) ? 0 : fail(EINVAL);
      case SPI_IOC_RD_BITS_PER_WORD: *static_cast<uint8_t*>(arg) = 8; return 0;
      case SPI_IOC_WR_MAX_SPEED_HZ: speed_ = *static_cast<uint32_t*>(arg); return 0;
      case SPI_IOC_RD_MAX_SPEED_HZ: *static_cast<uint32_t*>(arg) = speed_; return 0;
      default: break;
    }
    unsigned count = messages(request);
    if (count == 0) return fail(ENOTTY);
    return transfer(static_cast<const spi_ioc_transfer*>(arg), count);
  }

  std::string name() const override { return "spidev0." + std::to_string(cs_); }

 private:
  static bool bits_ok(unsigned bits) { return bits == 0 || bits == 8; }

  int set_mode(uint32_t mode) {
    if (mode & ~MODES) return fail(EINVAL);
    mode_ = mode;
    return 0;
  }

  // The transfers an SPI_IOC_MESSAGE(N) request carries; 0 for another request.
  static unsigned messages(unsigned long request) {
    if (_IOC_TYPE(request) != SPI_IOC_MAGIC || _IOC_NR(request) != 0 || _IOC_DIR(request) != _IOC_WRITE) return 0;
    return _IOC_SIZE(request) / sizeof(spi_ioc_transfer);
  }

  uint32_t control() const {
    uint32_t cs = cs_ | (mode_ & SPI_CPHA ? CS_CPHA : 0) | (mode_ & SPI_CPOL ? CS_CPOL : 0);
    if (mode_ & SPI_CS_HIGH) cs |= 1u << (CS_CSPOL0_SHIFT + cs_);
    return cs;
  }

  int transfer(const spi_ioc_transfer* transfers, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      if (!bits_ok(transfers[i].bits_per_word)) return fail(EINVAL);
    }
    std::lock_guard<std::recursive_mutex> guard(board_lock());
    int total = 0;
    bool selected = false;
    for (unsigned i = 0; i < count; ++i) {
      const spi_ioc_transfer& t = transfers[i];
      store(CLK, divider_for(t.speed_hz != 0 ? t.speed_hz : speed_));
      if (!selected) {
        store(CS, control() | CS_CLEAR);
        store(CS, control() | CS_TA);
        selected = true;
      }
      const auto* tx = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(t.tx_buf));
      auto* rx = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(t.rx_buf));
      for (uint32_t n = 0; n < t.len; ++n) {
        if (!wait_for(CS_TXD)) return end_period(EIO);
        store(FIFO, tx != nullptr ? tx[n] : 0);
        if (!wait_for(CS_RXD)) return end_period(EIO);
        uint8_t in = static_cast<uint8_t>(load(FIFO));
        if (rx != nullptr) rx[n] = in;
      }
      if (!wait_for(CS_DONE)) return end_period(EIO);
      total += static_cast<int>(t.len);
      // cs_change on the last transfer would keep the select; none is kept here.
      if (t.cs_change || i + 1 == count) {
        store(CS, control());
        selected = false;
      }
    }
    return total;
  }

  int end_period(int error) {
    store(CS, control());
    return fail(error);
  }

  unsigned cs_;
  uint32_t mode_ = 0;
  uint32_t speed_ = DEFAULT_SPEED_HZ;
};

}  // namespace

void probe_spi_driver() {
  for (unsigned line = FIRST_LINE; line <= LAST_LINE; ++line) preset_function(line, FSEL_ALT0);
}

std::shared_ptr<NodeFile> open_spidev_file(unsigned cs) { return std::make_shared<Spidev>(cs); }

}  // namespace hwsim
