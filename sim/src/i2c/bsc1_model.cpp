// SPDX-License-Identifier: MIT
// BSC1: the I2C controller and the bus behind it.
//
// The controller moves one step each time S is read: the address phase, one
// data byte, or the end of the transfer. A program that polls S, as the
// library does, thereby sees a real FIFO fill and drain at a pace it can
// keep up with, and the sequence is the same on every run. A write whose
// FIFO runs dry, or a read whose FIFO is full, waits as the controller would.
//
// The devices hang on BCM 2 and 3. While either line is not SDA1/SCL1 (its
// alternate function 0) the controller runs its transfer on lines that go
// nowhere: the address goes out unheard, the acknowledge bit reads high, and
// the transfer ends with ERR, no device having seen a start.
#include "i2c/bsc1_model.h"

#include <deque>
#include <vector>

#include "block.h"
#include "board_clock.h"
#include "board_kind.h"
#include "board_lock.h"
#include "bring_up_parts.h"
#include "gpio/gpio_model.h"
#include "hwsim/virtual_board.h"
#include "i2c/i2c_devices.h"
#include "records/bus_lanes.h"
#include "records/trace.h"
#include "settings.h"

namespace hwsim {

namespace {

constexpr uint32_t C = 0x00, S = 0x04, DLEN = 0x08, A = 0x0C, FIFO = 0x10, DIV = 0x14, DEL = 0x18, CLKT = 0x1C;

constexpr uint32_t C_I2CEN = 0x8000, C_INTR = 0x0400, C_INTT = 0x0200, C_INTD = 0x0100, C_ST = 0x0080, C_CLEAR = 0x0030,
                   C_READ = 0x0001;
constexpr uint32_t C_KEPT = C_I2CEN | C_INTR | C_INTT | C_INTD | C_READ;  // ST and CLEAR are one-shot

constexpr uint32_t S_TA = 0x001, S_DONE = 0x002, S_TXW = 0x004, S_RXR = 0x008, S_TXD = 0x010, S_RXD = 0x020,
                   S_TXE = 0x040, S_RXF = 0x080, S_ERR = 0x100, S_CLKT = 0x200;
constexpr uint32_t S_W1C = S_DONE | S_ERR | S_CLKT;

constexpr uint32_t DIV_RESET = 0x05DC, DEL_RESET = 0x00300030, CLKT_RESET = 0x40;
constexpr uint32_t MASK_16 = 0xFFFF;
constexpr uint32_t A_MASK = 0x7F;

constexpr unsigned SDA1 = 2, SCL1 = 3;  // BCM lines

constexpr size_t FIFO_DEPTH = 16;
constexpr size_t RXR_LEVEL = 12;  // three quarters full

// Result codes of the trace, as the controller then reports the transaction.
constexpr int ACKED = 0, NOT_ACKED = 1, STRETCHED = 2, ENDED_EARLY = 4;

class Bsc1Block : public Block {
 public:
  uint32_t read(uint32_t offset, volatile uint32_t* cell) override {
    if (dead_) return offset == S ? dead_status_ : 0;
    switch (offset) {
      case C: return c_;
      case S: step(); return status();
      // While a transfer runs or DONE stands: the bytes it had still to move.
      case DLEN: return t_.active || (flags_ & S_DONE) != 0 ? t_.length - t_.moved : dlen_;
      case A: return a_;
      case FIFO: {
        if (fifo_.empty()) return 0;
        uint8_t byte = fifo_.front();
        fifo_.pop_front();
        return byte;
      }
      case DIV: return div_;
      case DEL: return del_;
      case CLKT: return clkt_;
      default: return *cell;
    }
  }

  void write(uint32_t offset, uint32_t value, volatile uint32_t* cell) override {
    if (dead_) return;
    switch (offset) {
      case C:
        c_ = value & C_KEPT;
        // Both together: the FIFO is emptied before the new transfer starts.
        if (value & C_CLEAR) fifo_.clear();
        if ((value & C_ST) && (value & C_I2CEN)) start((value & C_READ) != 0);
        break;
      case S: flags_ &= ~(value & S_W1C); break;
      case DLEN: dlen_ = value & MASK_16; break;
      case A: a_ = value & A_MASK; break;
      case FIFO:
        if (fifo_.size() < FIFO_DEPTH) fifo_.push_back(static_cast<uint8_t>(value));
        break;
      case DIV: div_ = value & MASK_16; break;
      case DEL: del_ = value; break;
      case CLKT: clkt_ = value & MASK_16; break;
      default: *cell = value;
    }
  }

  bool set_devices(const std::string& list, std::string& why) {
    if (!parse_i2c_devices(list, bus_, why)) return false;
    t_ = Transfer{};
    pending_ = false;
    return true;
  }

  I2cDevice* device(unsigned address) {
    auto it = bus_.find(address);
    return it == bus_.end() ? nullptr : it->second.get();
  }

  void set_div(uint32_t word) { div_ = word; }

  void set_dead(bool dead, uint32_t status) {
    dead_ = dead;
    dead_status_ = status;
    t_ = Transfer{};
    pending_ = false;
    flags_ = 0;
    fifo_.clear();
  }

 private:
  enum class Phase { ADDRESS, DATA };

  struct Transfer {
    bool active = false;
    bool read = false;
    bool rs = false;  // begun with a repeated start
    unsigned addr = 0;
    uint32_t length = 0;
    uint32_t moved = 0;
    Phase phase = Phase::ADDRESS;
    unsigned hold = 0;  // polls the device still stretches the address phase
    I2cDevice* device = nullptr;
    std::vector<uint8_t> data;  // as the device saw it
    bool acked = false;         // the address
    uint64_t began_us = 0;
  };

  // A start while a transfer is under way takes effect when that one has
  // moved its bytes: a repeated start instead of a stop.
  void start(bool read) {
    if (t_.active) {
      pending_ = true;
      pending_read_ = read;
      pending_length_ = dlen_;
      pending_addr_ = a_;
      return;
    }
    begin(read, dlen_, a_, false);
  }

  void begin(bool read, uint32_t length, unsigned addr, bool rs) {
    t_ = Transfer{};
    t_.active = true;
    t_.read = read;
    t_.rs = rs;
    t_.addr = addr;
    t_.length = length;
    t_.device = on_the_pins() ? device(addr) : nullptr;  // as the start finds the pins
    t_.began_us = now_us();
    t_.hold = t_.device != nullptr ? t_.device->quirks.stretch : 0;
  }

  void step() {
    if (!t_.active) return;
    I2cDevice* dev = t_.device;
    if (t_.phase == Phase::ADDRESS) {
      if (t_.hold > 0) {
        --t_.hold;
        return;
      }
      bool nack = dev == nullptr || dev->quirks.nack || now_us() < dev->busy_until_us;
      bool clkt = dev != nullptr && dev->quirks.clkt_after == 0;
      if (nack) flags_ |= S_ERR;
      if (clkt) flags_ |= S_CLKT;
      if (nack || clkt) return end(nack ? NOT_ACKED : STRETCHED);
      dev->start(t_.read);
      t_.acked = true;
      t_.phase = Phase::DATA;
      return;
    }

    if (t_.moved == t_.length) return complete();
    if (static_cast<long>(t_.moved) == dev->quirks.clkt_after) {
      flags_ |= S_CLKT;
      return end(STRETCHED);
    }
    if (static_cast<long>(t_.moved) == dev->quirks.short_after) return end(ENDED_EARLY);
    uint8_t byte;
    if (!t_.read) {
      if (fifo_.empty()) return;  // waits for the program to refill
      byte = fifo_.front();
      fifo_.pop_front();
      dev->receive(byte);
    } else {
      if (fifo_.size() >= FIFO_DEPTH) return;  // waits for the program to drain
      byte = dev->send();
      fifo_.push_back(byte);
    }
    t_.data.push_back(byte);
    ++t_.moved;
  }

  static bool on_the_pins() { return function_of(SDA1) == FSEL_ALT0 && function_of(SCL1) == FSEL_ALT0; }

  void complete() {
    if (!pending_) return end(ACKED);
    log(ACKED, false);
    pending_ = false;
    begin(pending_read_, pending_length_, pending_addr_, true);
  }

  // A transfer that fails takes a start waiting behind it down with it. The
  // stop that ends it reaches every device on the bus.
  void end(int result) {
    flags_ |= S_DONE;
    t_.active = false;
    pending_ = false;
    log(result, true);
    for (auto& [address, device] : bus_) device->stop();
  }

  // A write that stored bytes and that a stop ends starts the device's write cycle.
  void log(int result, bool stop) {
    if (stop && t_.acked && !t_.read && t_.device->stored())
      t_.device->busy_until_us = now_us() + t_.device->quirks.busy_us;
    Event e("i2c");
    e.num("addr", t_.addr).str("dir", t_.read ? "r" : "w").bytes("data", t_.data.data(), t_.data.size());
    e.num("result", result);
    if (t_.rs) e.flag("rs", true);
    e.emit();
    draw_i2c(t_.began_us, I2cTransaction{div_, t_.addr, t_.read, t_.acked, t_.data, stop});
  }

  uint32_t status() const {
    uint32_t s = flags_;
    size_t n = fifo_.size();
    if (t_.active) s |= S_TA;
    if (t_.active && !t_.read && n < FIFO_DEPTH) s |= S_TXW;
    if (t_.active && t_.read && n >= RXR_LEVEL) s |= S_RXR;
    if (n < FIFO_DEPTH) s |= S_TXD;
    if (n > 0) s |= S_RXD;
    if (n == 0) s |= S_TXE;
    if (n == FIFO_DEPTH) s |= S_RXF;
    return s;
  }

  uint32_t c_ = 0;
  uint32_t flags_ = 0;  // DONE, ERR, CLKT until cleared
  uint32_t dlen_ = 0;
  uint32_t a_ = 0;
  uint32_t div_ = DIV_RESET;
  uint32_t del_ = DEL_RESET;
  uint32_t clkt_ = CLKT_RESET;
  std::deque<uint8_t> fifo_;
  Transfer t_;
  bool pending_ = false;
  bool pending_read_ = false;
  uint32_t pending_length_ = 0;
  unsigned pending_addr_ = 0;
  I2cBus bus_;
  bool dead_ = false;
  uint32_t dead_status_ = 0;
};

Bsc1Block& bsc1() {
  static Bsc1Block* block = new Bsc1Block;
  return *block;
}

}  // namespace

void configure_bsc1(const std::string& devices) {
  std::string why;
  if (!bsc1().set_devices(devices, why)) bad_setting("HWBRIDGE_SIM_I2C", why);
  register_block(peripheral_base() + BSC1_OFFSET, &bsc1());
}

namespace {

// The bus as the board set it up: a caller may come before any register access.
Bsc1Block& board_bsc1() {
  bring_up();
  return bsc1();
}

}  // namespace

bool set_i2c_devices(const std::string& list, std::string& why) { return board_bsc1().set_devices(list, why); }

I2cDevice* i2c_device(unsigned address) { return board_bsc1().device(address); }

void set_bsc1_div(uint32_t word) { board_bsc1().set_div(word); }

void set_bsc1_dead(bool dead, uint32_t status) { board_bsc1().set_dead(dead, status); }

}  // namespace hwsim
