// SPDX-License-Identifier: MIT
// The PWM block (CTL, STA, RNG1/DAT1, RNG2/DAT2) and the clock manager's PWM
// clock (CM_PWMCTL, CM_PWMDIV) that times it.
//
// The clock manager takes a write only with its password (0x5A in the top
// byte) and reads back without it; BUSY shows while the clock is enabled.
// The clock runs at its source divided by DIVI (with DIVF while MASH is on):
// source 1 the crystal (19.2 MHz, 54 MHz on the BCM2711), 6 PLLD (500 MHz,
// 750 MHz on the BCM2711); the others give nothing.
//
// Each channel reaches a header line only while that line holds the channel's
// function (BCM 12 and 13 in ALT0, 18 and 19 in ALT5). What a line carries
// is worked out after every write to either block and every change of a
// line's function, and each change is one `pwm` event: a wave as its period
// and its high time, never its edges, or a steady level. Mark-space mode is
// high for DAT of every RNG clocks; the other (balanced) mode spreads DAT
// pulses over RNG clocks, shown with the same period and high time and
// "ms":0. A channel that is off, has no clock, or is in serialiser mode (not
// modelled) rests at its SBIT level.
#include <cstdint>

#include "block.h"
#include "board_clock.h"
#include "board_kind.h"
#include "bring_up_parts.h"
#include "gpio/gpio_model.h"
#include "records/bus_lanes.h"
#include "records/trace.h"

namespace hwsim {

namespace {

constexpr uint32_t CM_PWMCTL = 0xA0;
constexpr uint32_t CM_PWMDIV = 0xA4;
constexpr uint32_t CM_PASSWD = 0x5A;
constexpr unsigned CM_PASSWD_SHIFT = 24;
constexpr uint32_t CM_CTL_SRC = 0xF;
constexpr uint32_t CM_CTL_ENAB = 0x10;
constexpr uint32_t CM_CTL_KILL = 0x20;
constexpr uint32_t CM_CTL_BUSY = 0x80;
constexpr uint32_t CM_CTL_MASH = 0x600;
constexpr uint32_t CM_CTL_WRITABLE = CM_CTL_SRC | CM_CTL_ENAB | CM_CTL_KILL | CM_CTL_MASH;
constexpr uint32_t CM_DIV_WRITABLE = 0xFFFFFF;
constexpr unsigned CM_DIV_DIVI_SHIFT = 12;
constexpr uint32_t CM_DIV_DIVF = 0xFFF;
constexpr uint32_t SRC_OSC = 1, SRC_PLLD = 6;

constexpr uint32_t PWM_CTL = 0x00;
constexpr uint32_t PWM_STA = 0x04;
constexpr uint32_t PWM_RNG1 = 0x10;
constexpr uint32_t PWM_DAT1 = 0x14;
constexpr uint32_t PWM_RNG2 = 0x20;
constexpr uint32_t PWM_DAT2 = 0x24;
constexpr uint32_t RNG_RESET = 0x20;
constexpr uint32_t STA_EMPT1 = 0x2;  // the FIFO, which the model has not, is empty
// Each channel's field of CTL, channel 2's 8 bits above channel 1's.
constexpr uint32_t CTL_PWEN = 0x01, CTL_MODE = 0x02, CTL_SBIT = 0x08, CTL_POLA = 0x10, CTL_MSEN = 0x80;
constexpr unsigned CTL_CHANNEL_BITS = 8;
constexpr uint32_t CTL_WRITABLE = 0xBFBF;  // CLRF1 (bit 6) only acts

constexpr unsigned FSEL_ALT5 = 2;
constexpr uint64_t NS = 1000000000;

struct PwmLine {
  unsigned line;
  unsigned channel;
  unsigned function;
};
constexpr PwmLine PWM_LINES[] = {{12, 0, FSEL_ALT0}, {13, 1, FSEL_ALT0}, {18, 0, FSEL_ALT5}, {19, 1, FSEL_ALT5}};

// What a line shows: a wave (period above 0) or a steady level; `carried`
// false while the line is not in its PWM function.
struct Wave {
  bool carried = false;
  uint64_t period_ns = 0, high_ns = 0;
  int level = 0;
  bool mark_space = true;
  bool operator!=(const Wave& o) const {
    return carried != o.carried || period_ns != o.period_ns || high_ns != o.high_ns || level != o.level ||
           mark_space != o.mark_space;
  }
};

class ClockManagerBlock : public Block {
 public:
  uint32_t read(uint32_t offset, volatile uint32_t* cell) override {
    if (offset == CM_PWMCTL) return ctl_ | (running() ? CM_CTL_BUSY : 0);
    if (offset == CM_PWMDIV) return div_;
    return *cell;
  }
  void write(uint32_t offset, uint32_t value, volatile uint32_t* cell) override;

  // The PWM clock in Hz; 0 while stopped.
  double hz() const {
    if (!running()) return 0;
    uint32_t src = ctl_ & CM_CTL_SRC;
    bool bcm2711 = board_kind() != nullptr && board_kind()->soc == Soc::BCM2711;
    double source = src == SRC_OSC ? (bcm2711 ? 54e6 : 19.2e6) : src == SRC_PLLD ? (bcm2711 ? 750e6 : 500e6) : 0;
    double divisor = div_ >> CM_DIV_DIVI_SHIFT;
    if ((ctl_ & CM_CTL_MASH) != 0) divisor += (div_ & CM_DIV_DIVF) / 4096.0;
    return divisor > 0 ? source / divisor : 0;
  }

 private:
  bool running() const { return (ctl_ & CM_CTL_ENAB) != 0 && (ctl_ & CM_CTL_KILL) == 0; }
  uint32_t ctl_ = 0, div_ = 0;
};

class PwmBlock : public Block {
 public:
  uint32_t read(uint32_t offset, volatile uint32_t* cell) override {
    switch (offset) {
      case PWM_CTL: return ctl_;
      case PWM_STA: return STA_EMPT1;
      case PWM_RNG1: return rng_[0];
      case PWM_DAT1: return dat_[0];
      case PWM_RNG2: return rng_[1];
      case PWM_DAT2: return dat_[1];
      default: return *cell;
    }
  }

  void write(uint32_t offset, uint32_t value, volatile uint32_t* cell) override {
    switch (offset) {
      case PWM_CTL: ctl_ = value & CTL_WRITABLE; break;
      case PWM_STA: break;  // write 1 to clear flags the model never raises
      case PWM_RNG1: rng_[0] = value; break;
      case PWM_DAT1: dat_[0] = value; break;
      case PWM_RNG2: rng_[1] = value; break;
      case PWM_DAT2: dat_[1] = value; break;
      default: *cell = value;
    }
    show();
  }

  // Each line's wave as the blocks and its function now stand; a change is traced.
  void show();

  const ClockManagerBlock* clock = nullptr;

 private:
  // The channel's output, carried by no line.
  Wave wave_of(unsigned channel) const {
    Wave w;
    uint32_t fields = ctl_ >> (channel * CTL_CHANNEL_BITS);
    double hz = clock->hz();
    int pola = (fields & CTL_POLA) != 0 ? 1 : 0;
    w.mark_space = (fields & CTL_MSEN) != 0;
    uint32_t range = rng_[channel], data = dat_[channel];
    if ((fields & CTL_PWEN) == 0 || (fields & CTL_MODE) != 0 || hz <= 0) {
      w.level = (fields & CTL_SBIT) != 0 ? 1 : 0;
    } else if (data == 0 || range == 0 || data >= range) {
      w.level = (data != 0 && range != 0 ? 1 : 0) ^ pola;
    } else {
      w.period_ns = static_cast<uint64_t>(range * NS / hz);
      w.high_ns = static_cast<uint64_t>((pola != 0 ? range - data : data) * NS / hz);
    }
    return w;
  }

  uint32_t ctl_ = 0;
  uint32_t rng_[2] = {RNG_RESET, RNG_RESET};
  uint32_t dat_[2] = {0, 0};
  Wave shown_[sizeof PWM_LINES / sizeof PWM_LINES[0]];
  Wave drawn_[2];  // by channel, in the waveform
};

ClockManagerBlock& clock_manager() {
  static ClockManagerBlock* block = new ClockManagerBlock;
  return *block;
}

PwmBlock& pwm_block() {
  static PwmBlock* block = new PwmBlock;
  return *block;
}

void ClockManagerBlock::write(uint32_t offset, uint32_t value, volatile uint32_t* cell) {
  if (offset != CM_PWMCTL && offset != CM_PWMDIV) {
    *cell = value;
    return;
  }
  if (value >> CM_PASSWD_SHIFT != CM_PASSWD) return;
  if (offset == CM_PWMCTL) {
    ctl_ = value & CM_CTL_WRITABLE;
  } else {
    div_ = value & CM_DIV_WRITABLE;
  }
  pwm_block().show();
}

void PwmBlock::show() {
  uint64_t t = now_us();
  for (unsigned channel = 0; channel < 2; ++channel) {
    Wave w = wave_of(channel);
    if (!(w != drawn_[channel])) continue;
    drawn_[channel] = w;
    draw_pwm(channel, t, w.period_ns, w.high_ns, w.level);
  }
  for (size_t i = 0; i < sizeof PWM_LINES / sizeof PWM_LINES[0]; ++i) {
    const PwmLine& p = PWM_LINES[i];
    Wave w = wave_of(p.channel);
    w.carried = function_of(p.line) == p.function;
    if (!(w != shown_[i])) continue;
    bool was_carried = shown_[i].carried;
    shown_[i] = w;
    if (!w.carried && !was_carried) continue;
    Event e("pwm", t);
    e.num("gpio", p.line).num("channel", p.channel);
    if (!w.carried) {
      e.str("wave", "off");  // the line left its PWM function
    } else if (w.period_ns == 0) {
      e.num("v", w.level);
    } else {
      e.num("period_ns", w.period_ns).num("high_ns", w.high_ns).num("ms", w.mark_space ? 1 : 0);
    }
    e.emit();
  }
}

}  // namespace

void configure_pwm() {
  pwm_block().clock = &clock_manager();
  register_block(peripheral_base() + CM_OFFSET, &clock_manager());
  register_block(peripheral_base() + PWM_OFFSET, &pwm_block());
  on_pins_change([] { pwm_block().show(); });
}

}  // namespace hwsim
