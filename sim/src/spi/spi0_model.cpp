// SPDX-License-Identifier: MIT
// SPI0: the CS, FIFO and CLK registers of the polled-mode controller and the
// devices on the bus, each behind its chip select.
//
// Bytes move one at a time from the head of the transmit FIFO while TA is
// set. Each takes SPI_EXCHANGE_POLLS reads of CS, so that a program polling
// for RXD or DONE really waits; the clock divider does not slow the model.
// Each period with TA set (the chip select asserted) is one `spi` event, with
// the chip select, the mode, that chip select's polarity and the bytes that
// went out and came in. The selected device sees the period begin and end.
//
// The devices hang on the header's SPI0 lines. A device sees its chip select
// only while that line (CE0 BCM 8, CE1 BCM 7) is in its alternate function 0,
// unless its select is not one of those lines (a device on every chip
// select, or one with its select not wired); it sees bytes, and MISO brings
// them back, only while SCLK, MOSI and MISO (BCM 11, 10, 9) all are. Otherwise
// the controller shifts in zeros.
//
// A device whose chip select is a GPIO line is selected while the program
// drives that line low as an output: from the fall to the rise it sees one
// period, across as many of the controller's TA periods as come in between
// (a command in one transfer, its data in the next), and that period is one
// `spi_gpio` event at the rise. On BCM 8 or 7 in alternate function 0 the
// line carries the controller's CE0 or CE1 instead, and the device is the one
// behind that chip select. Bytes go to every selected device; MISO is the OR
// of their answers (a device that does not drive it answers 0).
#include "spi/spi0_model.h"

#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "block.h"
#include "board_clock.h"
#include "board_kind.h"
#include "board_lock.h"
#include "bring_up_parts.h"
#include "gpio/gpio_model.h"
#include "hwsim/virtual_board.h"
#include "records/bus_lanes.h"
#include "records/trace.h"
#include "records/vcd.h"
#include "settings.h"
#include "spi/spi_devices.h"

namespace hwsim {

namespace {

constexpr uint32_t CS = 0x00;
constexpr uint32_t FIFO = 0x04;
constexpr uint32_t CLK = 0x08;

constexpr uint32_t CS_CS = 0x00000003;
constexpr uint32_t CS_CPHA = 0x00000004;
constexpr uint32_t CS_CPOL = 0x00000008;
constexpr uint32_t CS_CLEAR_TX = 0x00000010;
constexpr uint32_t CS_CLEAR_RX = 0x00000020;
constexpr uint32_t CS_TA = 0x00000080;
constexpr uint32_t CS_DONE = 0x00010000;
constexpr uint32_t CS_RXD = 0x00020000;
constexpr uint32_t CS_TXD = 0x00040000;
constexpr uint32_t CS_RXR = 0x00080000;
constexpr uint32_t CS_RXF = 0x00100000;
constexpr unsigned CS_MODE_SHIFT = 2;  // CPOL:CPHA read as mode 0 to 3
constexpr unsigned CS_CSPOL0_SHIFT = 21;
constexpr uint32_t CS_IDLE_LEVELS = CS_CPOL | 3u << CS_CSPOL0_SHIFT;  // what the lines show between periods
// What a write keeps: everything but CLEAR (one-shot), the status flags
// (read-only) and the reserved bits 26..31.
constexpr uint32_t CS_WRITABLE = 0x03E0FFCF;

constexpr unsigned CE1 = 7, CE0 = 8, MISO = 9, MOSI = 10, SCLK = 11;  // BCM lines

constexpr uint32_t CLK_CDIV = 0xFFFF;
constexpr size_t FIFO_DEPTH = 64;
constexpr size_t RX_NEEDS_READING = FIFO_DEPTH * 3 / 4;

// What a test puts in place of the devices: answers by byte.
using Answers = std::function<uint8_t(uint8_t)>;

class Spi0Block : public Block {
 public:
  uint32_t read(uint32_t offset, volatile uint32_t* cell) override {
    switch (offset) {
      case CS: return read_cs();
      case FIFO: return pop_rx();
      case CLK: return clk_;
      default: return *cell;
    }
  }

  void write(uint32_t offset, uint32_t value, volatile uint32_t* cell) override {
    switch (offset) {
      case CS: write_cs(value); break;
      case FIFO:
        if (tx_.size() < FIFO_DEPTH) tx_.push_back(static_cast<uint8_t>(value));
        break;
      case CLK: clk_ = value & CLK_CDIV; break;
      default: *cell = value;
    }
  }

  bool set_devices(const std::string& list, std::string& why) {
    if (!parse_spi_devices(list, bus_, why)) return false;
    if (active()) selected_ = selected_by(cs_);
    line_periods_.clear();
    uint64_t lines = 0;
    for (const LineSelected& d : bus_.by_line) {
      line_periods_.push_back(LinePeriod{d, false, {}, {}});
      lines |= uint64_t{1} << d.line;
    }
    waveform().chip_selects(lines);
    follow_select_lines();
    return true;
  }

  // Selects and releases the devices on GPIO lines as the lines now stand.
  void follow_select_lines() {
    for (LinePeriod& p : line_periods_) {
      bool low = function_of(p.on.line) == FSEL_OUTPUT && level_of(p.on.line) == 0;
      if (low == p.selected) continue;
      p.selected = low;
      if (low) {
        p.out.clear();
        p.in.clear();
        p.on.device->select();
        continue;
      }
      p.on.device->deselect();
      Event("spi_gpio")
          .num("gpio", p.on.line)
          .bytes("out", p.out.data(), p.out.size())
          .bytes("in", p.in.data(), p.in.size())
          .emit();
    }
  }

  Answers answers;
  bool stalled = false;

 private:
  bool active() const { return (control_ & CS_TA) != 0; }

  // A status read is what moves a byte on.
  uint32_t read_cs() {
    if (stalled) return control_;
    if (active() && !tx_.empty() && rx_.size() < FIFO_DEPTH && ++polls_ >= SPI_EXCHANGE_POLLS) {
      polls_ = 0;
      uint8_t out = tx_.front();
      tx_.pop_front();
      uint8_t in = exchange(out);
      rx_.push_back(in);
      out_.push_back(out);
      in_.push_back(in);
    }
    uint32_t status = 0;
    if (active() && tx_.empty()) status |= CS_DONE;
    if (!rx_.empty()) status |= CS_RXD;
    if (tx_.size() < FIFO_DEPTH) status |= CS_TXD;
    if (rx_.size() >= RX_NEEDS_READING) status |= CS_RXR;
    if (rx_.size() == FIFO_DEPTH) status |= CS_RXF;
    return control_ | status;
  }

  // One byte with every selected device.
  uint8_t exchange(uint8_t out) {
    bool on_pins = data_lines_on_the_pins();
    uint8_t in = !on_pins ? 0 : answers ? answers(out) : selected_ != nullptr ? selected_->exchange(out) : 0;
    for (LinePeriod& p : line_periods_) {
      if (!p.selected) continue;
      if (on_pins && !answers) in |= p.on.device->exchange(out);
      p.out.push_back(out);
    }
    for (LinePeriod& p : line_periods_) {
      if (p.selected) p.in.push_back(in);
    }
    return in;
  }

  static bool data_lines_on_the_pins() {
    return function_of(SCLK) == FSEL_ALT0 && function_of(MOSI) == FSEL_ALT0 && function_of(MISO) == FSEL_ALT0;
  }

  // The device that chip select `cs` asserts as the pins stand.
  std::shared_ptr<SpiDevice> selected_by(uint32_t cs) const {
    if (cs < 2 && function_of(cs == 0 ? CE0 : CE1) == FSEL_ALT0) {
      for (const LineSelected& d : bus_.by_line) {
        if (d.line == (cs == 0 ? CE0 : CE1)) return d.device;
      }
    }
    if (!selects_by_its_line(bus_, cs)) return bus_[cs];
    return function_of(cs == 0 ? CE0 : CE1) == FSEL_ALT0 ? bus_[cs] : nullptr;
  }

  uint32_t pop_rx() {
    if (rx_.empty()) return 0;
    uint8_t byte = rx_.front();
    rx_.pop_front();
    return byte;
  }

  void write_cs(uint32_t value) {
    if ((value & CS_CLEAR_TX) != 0) {
      tx_.clear();
      polls_ = 0;
    }
    if ((value & CS_CLEAR_RX) != 0) rx_.clear();
    bool was_active = active();
    uint32_t idle_was = control_ & CS_IDLE_LEVELS;
    control_ = value & CS_WRITABLE;
    if ((control_ & CS_IDLE_LEVELS) != idle_was) {
      draw_spi_idle(now_us(), (control_ & CS_CPOL) != 0, (control_ >> CS_CSPOL0_SHIFT & 1) != 0,
                    (control_ >> (CS_CSPOL0_SHIFT + 1) & 1) != 0);
    }
    if (!was_active && active()) {
      out_.clear();
      in_.clear();
      cs_ = control_ & CS_CS;
      mode_ = (control_ & (CS_CPOL | CS_CPHA)) >> CS_MODE_SHIFT;
      pol_ = cs_ < SPI_CHIP_SELECTS ? (control_ >> (CS_CSPOL0_SHIFT + cs_)) & 1 : 0;
      selected_ = selected_by(cs_);
      if (selected_ != nullptr) selected_->select();
      began_us_ = now_us();
    } else if (was_active && !active()) {
      if (selected_ != nullptr) selected_->deselect();
      selected_ = nullptr;
      Event("spi")
          .num("cs", cs_)
          .num("mode", mode_)
          .bytes("out", out_.data(), out_.size())
          .bytes("in", in_.data(), in_.size())
          .num("pol", pol_)
          .emit();
      draw_spi(began_us_, SpiPeriod{clk_, mode_, cs_, pol_ != 0, out_, in_});
    }
  }

  uint32_t control_ = 0;
  uint32_t clk_ = 0;
  std::deque<uint8_t> tx_, rx_;
  unsigned polls_ = 0;
  // The chip-select-active period in progress.
  uint32_t cs_ = 0, mode_ = 0, pol_ = 0;
  uint64_t began_us_ = 0;
  std::vector<uint8_t> out_, in_;
  SpiBus bus_;
  std::shared_ptr<SpiDevice> selected_;
  // A device on a GPIO line and its period in progress.
  struct LinePeriod {
    LineSelected on;
    bool selected;
    std::vector<uint8_t> out, in;
  };
  std::vector<LinePeriod> line_periods_;
};

Spi0Block& spi0_block() {
  static Spi0Block* block = new Spi0Block;
  return *block;
}

}  // namespace

void configure_spi0(const std::string& devices) {
  std::string why;
  if (!spi0_block().set_devices(devices, why)) bad_setting("HWBRIDGE_SIM_SPI", why);
  register_block(peripheral_base() + SPI0_OFFSET, &spi0_block());
  on_pins_change([] { spi0_block().follow_select_lines(); });
}

void spi_answer_with(std::function<uint8_t(uint8_t)> answers) { spi0_block().answers = std::move(answers); }

bool set_spi_devices(const std::string& list, std::string& why) { return spi0_block().set_devices(list, why); }

void set_spi_stalled(bool on) { spi0_block().stalled = on; }

}  // namespace hwsim
