// SPDX-License-Identifier: MIT
// The sketch's core calls, made of the library's own.
#include "hwbridge/arduino/core.h"

#include <sched.h>

#include <cstdint>

#include "board_internal.h"
#include "hwbridge.h"
#include "pwm_internal.h"

namespace hwb {
namespace arduino {

namespace {

constexpr int64_t MS_PER_S = 1000;
constexpr int64_t US_PER_MS = 1000;
constexpr uint8_t CHANNELS = 8;

bcm2835SPIBitOrder bit_order(uint8_t order) { return order == LSBFIRST ? BIT_ORDER_LSB_FIRST : BIT_ORDER_MSB_FIRST; }

}  // namespace

StartLibrary::StartLibrary() { hwb::Startup(); }

void pinMode(uint8_t pin, uint8_t mode) {
  switch (mode) {
    case INPUT: ::pinMode(pin, PINMODE_INPUT_NOPULL); break;
    case OUTPUT: ::pinMode(pin, PINMODE_OUTPUT); break;
    case INPUT_PULLUP: ::pinMode(pin, PINMODE_INPUT_PULLUP); break;
    case INPUT_PULLDOWN: ::pinMode(pin, PINMODE_INPUT_PULLDOWN); break;
    default: break;
  }
}

// Both end the pin's analogWrite wave first, as an Uno's do.
void digitalWrite(uint8_t pin, uint8_t value) {
  end_analog_wave(pin);
  ::digitalWrite(pin, value != 0 ? 1 : 0);
}

int digitalRead(uint8_t pin) {
  end_analog_wave(pin);
  return ::digitalRead(pin);
}

void analogWrite(uint8_t pin, int value) { ::analogWrite(pin, value); }
void tone(uint8_t pin, unsigned int frequency, unsigned long duration) { ::tone(pin, frequency, duration); }
void noTone(uint8_t pin) { ::noTone(pin); }

int analogRead(uint8_t pin) {
  uint8_t channel = pin >= A0 ? static_cast<uint8_t>(pin - A0) : pin;
  return channel < CHANNELS ? ::analogRead(channel) : 0;
}

// In 64 bits from the library's origin, then cut to unsigned long, which
// wraps as the count itself would.
unsigned long millis() {
  timeval now = clock_reading();
  int64_t ms = (static_cast<int64_t>(now.tv_sec) - start_program.tv_sec) * MS_PER_S +
               (static_cast<int64_t>(now.tv_usec) - start_program.tv_usec) / US_PER_MS;
  return static_cast<unsigned long>(ms);
}

unsigned long micros() { return ::micros(); }

void delay(unsigned long ms) { ::delay(static_cast<long>(ms)); }

void delayMicroseconds(unsigned int us) { ::delayMicroseconds(static_cast<long>(us)); }

void shiftOut(uint8_t dataPin, uint8_t clockPin, uint8_t bitOrder, uint8_t value) {
  ::shiftOut(dataPin, clockPin, bit_order(bitOrder), value);
}

uint8_t shiftIn(uint8_t dataPin, uint8_t clockPin, uint8_t bitOrder) {
  return ::shiftIn(dataPin, clockPin, bit_order(bitOrder));
}

// Polls the pin: first for the end of a pulse already under way, then for
// the start of the next, then for its end; the time-out counts from the call.
unsigned long pulseIn(uint8_t pin, uint8_t state, unsigned long timeout) {
  int level = state != 0 ? HIGH : LOW;
  unsigned long start = micros();
  auto wait_while = [&](bool at_level) {
    while ((::digitalRead(pin) == level) == at_level) {
      if (micros() - start >= timeout) return false;
    }
    return true;
  };
  if (!wait_while(true) || !wait_while(false)) return 0;
  unsigned long began = micros();
  if (!wait_while(true)) return 0;
  return micros() - began;
}

unsigned long pulseInLong(uint8_t pin, uint8_t state, unsigned long timeout) { return pulseIn(pin, state, timeout); }

void yield() { sched_yield(); }

}  // namespace arduino
}  // namespace hwb
