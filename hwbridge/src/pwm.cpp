// SPDX-License-Identifier: MIT
// Waves on pins: analogWrite, tone and noTone. A line that carries a channel
// of the SoC's PWM block gets its wave from the block, in mark-space mode
// (high for DAT of every RNG clocks); every other pin from a thread of its
// own, which toggles it on the monotonic clock. The same thread ends a tone
// that has a duration, on either kind of pin.
//
// The PWM and clock-manager blocks are mapped at the first wave, through the
// memory file the GPIO mapping opened, and the PWM clock is started then,
// once: both channels share it. Where they cannot be mapped every pin gets
// its wave from a thread.
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "board_internal.h"
#include "hwbridge.h"
#include "mmio.h"
#include "pwm_internal.h"
#include "registers.h"
#include "soc.h"

using namespace hwb;

namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC

// Every wave counts ticks of 1.2 MHz, the PWM clock's rate (the crystal
// divided by a whole number on every SoC). analogWrite's period is 2400
// ticks, 500 Hz (Arduino's Uno gives 490); a tone's the nearest whole number
// of ticks to its frequency.
constexpr uint32_t PWM_CLOCK_HZ = 1200000;
constexpr uint32_t ANALOG_PERIOD_TICKS = PWM_CLOCK_HZ / 500;
constexpr int ANALOG_MAX = 255;
constexpr uint32_t SHORTEST_TONE_TICKS = 2;            // high one tick, low one
constexpr unsigned long LONGEST_TONE_MS = 0xFFFFFFFF;  // an Uno's unsigned long

// The lines with a PWM channel, and the function that gives it to them.
struct PwmLine {
  int line;
  unsigned channel;  // 0 or 1
  uint32_t function;
};
constexpr PwmLine PWM_LINES[] = {
    {12, 0, GPIO_FSEL_ALT0}, {13, 1, GPIO_FSEL_ALT0}, {18, 0, GPIO_FSEL_ALT5}, {19, 1, GPIO_FSEL_ALT5}};

const PwmLine* pwm_line(int line) {
  for (const PwmLine& p : PWM_LINES) {
    if (p.line == line) return &p;
  }
  return nullptr;
}

// BUSY follows ENAB within a few of the crystal's cycles; a manager that
// never shows it is given up on after this many pauses, and the wave is
// left to whatever the block then does.
constexpr unsigned CM_WAIT_PAUSES = 1000;
constexpr long CM_PAUSE_US = 10;

struct PwmBlocks {
  volatile unsigned int* cm = nullptr;
  volatile unsigned int* pwm = nullptr;
};

volatile unsigned int* map_block(const char* name, uint32_t offset) {
  void* map = mapmem(name, BLOCK_SIZE, gpio.memFd, peripheral_base() + offset);
  return map == MAP_FAILED ? nullptr : static_cast<volatile unsigned int*>(map);
}

void wait_busy(volatile unsigned int* ctl, bool busy) {
  for (unsigned i = 0; i < CM_WAIT_PAUSES && ((bcm2835_peri_read(ctl) & CM_CTL_BUSY) != 0) != busy; ++i) {
    delayMicroseconds(CM_PAUSE_US);
  }
}

// The data sheet's order: both channels off, the clock stopped (and no
// longer busy) before its divisor changes, then started from the crystal.
void start_clock(const PwmBlocks& b) {
  bcm2835_peri_write(b.pwm + REG(PWM_CTL), 0);
  volatile unsigned int* ctl = b.cm + REG(CM_PWMCTL);
  bcm2835_peri_write(ctl, CM_PASSWD | CM_CTL_SRC_OSC);
  wait_busy(ctl, false);
  uint32_t osc = board_soc().soc == Soc::BCM2711 ? BCM2711_OSC_HZ : OSC_HZ;
  bcm2835_peri_write(b.cm + REG(CM_PWMDIV), CM_PASSWD | (osc / PWM_CLOCK_HZ) << CM_DIV_DIVI_SHIFT);
  bcm2835_peri_write(ctl, CM_PASSWD | CM_CTL_SRC_OSC | CM_CTL_ENAB);
  wait_busy(ctl, true);
}

// Mapped and clocked at the first call; no blocks when a mapping failed.
const PwmBlocks& pwm_blocks() {
  static const PwmBlocks blocks = [] {
    PwmBlocks b;
    b.cm = map_block("cm", CM_OFFSET);
    if (b.cm == nullptr) return PwmBlocks{};
    b.pwm = map_block("pwm", PWM_OFFSET);
    if (b.pwm == nullptr) {
      munmap(const_cast<unsigned int*>(b.cm), BLOCK_SIZE);
      return PwmBlocks{};
    }
    start_clock(b);
    return b;
  }();
  return blocks;
}

void hardware_wave(const PwmLine& p, uint32_t range, uint32_t data) {
  volatile unsigned int* pwm = pwm_blocks().pwm;
  unsigned shift = p.channel * PWM_CTL_CHANNEL_BITS;
  bcm2835_peri_write(pwm + REG(p.channel == 0 ? PWM_RNG1 : PWM_RNG2), range);
  bcm2835_peri_write(pwm + REG(p.channel == 0 ? PWM_DAT1 : PWM_DAT2), data);
  uint32_t fields = PWM_CTL_PWEN1 | PWM_CTL_MSEN1;
  bcm2835_peri_set_bits(pwm + REG(PWM_CTL), fields << shift, fields << shift);
  bcm2835_gpio_fsel(static_cast<unsigned char>(p.line), static_cast<unsigned char>(p.function));
}

void hardware_stop(const PwmLine& p) {
  uint32_t enable = PWM_CTL_PWEN1 << (p.channel * PWM_CTL_CHANNEL_BITS);
  bcm2835_peri_set_bits(pwm_blocks().pwm + REG(PWM_CTL), 0, enable);
}

bool is_output(int line) { return line_function(static_cast<unsigned>(line)) == GPIO_FSEL_OUTP; }

Clock::duration ticks(uint32_t n) { return std::chrono::nanoseconds(uint64_t{n} * 1000000000 / PWM_CLOCK_HZ); }

// What a pin is doing: a steady level, a wave from the PWM block, or one
// that its thread toggles (period above 0), and whether analogWrite set it;
// and whether and when a tone ends.
// Each new wave bumps the generation, so the thread's waits and a tone's end
// go with the latest.
struct PinWave {
  std::mutex lock;
  std::condition_variable changed;
  bool thread_started = false;
  uint64_t generation = 0;
  bool hardware = false;
  bool analog = false;
  Clock::duration high{}, period{};
  bool ends = false;
  Clock::time_point end;
};

constexpr int LINES = 64;
// Never destroyed: the threads run on until the process has gone.
PinWave* const waves = new PinWave[LINES];

// No wave on the pin, its latch low; a pin that carried the PWM block's
// wave becomes a low output again. Called with the wave's lock held.
void silence(int pin, int line, PinWave& w) {
  ++w.generation;
  w.period = Clock::duration::zero();
  w.ends = false;
  w.analog = false;
  digitalWrite(pin, LOW);
  if (w.hardware) {
    hardware_stop(*pwm_line(line));
    pinMode(pin, OUTPUT);
  }
  w.hardware = false;
}

// Waits until `until` or a new wave; true when it is still the same wave.
bool wait_on(std::unique_lock<std::mutex>& guard, PinWave& w, Clock::time_point until) {
  uint64_t generation = w.generation;
  if (w.ends) until = std::min(until, w.end);
  w.changed.wait_until(guard, until, [&] { return w.generation != generation; });
  return w.generation == generation;
}

void run_wave(int pin, int line) {
  PinWave& w = waves[line];
  std::unique_lock<std::mutex> guard(w.lock);
  Clock::time_point next = Clock::now();
  for (;;) {
    Clock::time_point now = Clock::now();
    if (w.ends && now >= w.end) silence(pin, line, w);
    if (w.period == Clock::duration::zero()) {
      if (w.ends) {
        wait_on(guard, w, w.end);
      } else {
        w.changed.wait(guard);
      }
      next = Clock::now();
      continue;
    }
    // Rises keep to the schedule and each high lasts its whole share from
    // its rise, so a late rise shortens the low after it; a period that the
    // machine ran late for starts now instead of being made up.
    if (next + w.period < now) next = now;
    digitalWrite(pin, HIGH);
    if (!wait_on(guard, w, Clock::now() + w.high)) {
      next = Clock::now();
      continue;
    }
    digitalWrite(pin, LOW);
    next += w.period;
    if (!wait_on(guard, w, next)) next = Clock::now();
  }
}

// A wave of `range` ticks, high for `data` of them; a tone ends after
// `duration_ms` when that is above 0.
void set_wave(int pin, uint32_t range, uint32_t data, unsigned long duration_ms, bool analog) {
  int line = raspberryPinNumber(pin);
  if (line == NO_GPIO_LINE) return;
  // The kernel path (no GPIO block mapped) maps no PWM block either: every
  // pin's wave comes from its thread, through the pin's line request.
  const bool registers = gpio_mapped();
  PinWave& w = waves[line];
  std::lock_guard<std::mutex> guard(w.lock);
  ++w.generation;
  w.analog = analog;
  const PwmLine* p = pwm_line(line);
  if (registers && p != nullptr && pwm_blocks().pwm != nullptr) {
    w.hardware = true;
    w.period = Clock::duration::zero();
    hardware_wave(*p, range, data);
  } else {
    w.hardware = false;
    if (!registers || !is_output(line)) pinMode(pin, OUTPUT);
    bool steady = data == 0 || data >= range;
    w.period = steady ? Clock::duration::zero() : ticks(range);
    w.high = ticks(data);
    if (steady) digitalWrite(pin, data == 0 ? LOW : HIGH);
  }
  // A tone lasts its whole duration from the wave's start.
  w.ends = duration_ms > 0;
  w.end = Clock::now() + std::chrono::milliseconds(std::min(duration_ms, LONGEST_TONE_MS));
  if (!w.thread_started && (w.period != Clock::duration::zero() || w.ends)) {
    std::thread(run_wave, pin, line).detach();
    w.thread_started = true;
  }
  w.changed.notify_all();
}

// Ends the pin's wave, or only analogWrite's.
void end_wave(int pin, bool analog_only) {
  int line = raspberryPinNumber(pin);
  if (line == NO_GPIO_LINE) return;
  PinWave& w = waves[line];
  std::lock_guard<std::mutex> guard(w.lock);
  if (analog_only && !w.analog) return;
  silence(pin, line, w);
  w.changed.notify_all();
}

}  // namespace

void analogWrite(int pin, int value) {
  auto level = static_cast<uint32_t>(std::clamp(value, 0, ANALOG_MAX));
  set_wave(pin, ANALOG_PERIOD_TICKS, (level * ANALOG_PERIOD_TICKS + ANALOG_MAX / 2) / ANALOG_MAX, 0, true);
}

void tone(int pin, unsigned int frequency, unsigned long duration) {
  if (frequency == 0) {
    noTone(pin);
    return;
  }
  uint32_t range = std::max(SHORTEST_TONE_TICKS, (PWM_CLOCK_HZ + frequency / 2) / frequency);
  set_wave(pin, range, range / 2, duration, false);
}

void noTone(int pin) { end_wave(pin, false); }

void hwb::end_analog_wave(int pin) { end_wave(pin, true); }
