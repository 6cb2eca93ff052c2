// SPDX-License-Identifier: MIT
// The core calls of a sketch, with Arduino's names, types and values, in
// hwb::arduino: <Arduino.h> brings them into a sketch. They are made of the
// library's own calls; a program that includes only hwbridge.h sees none of
// them.
#ifndef HWBRIDGE_ARDUINO_CORE_H
#define HWBRIDGE_ARDUINO_CORE_H

#include <cstddef>
#include <cstdint>

namespace hwb {
namespace arduino {

// Brings the library up before the including file's own globals are
// constructed, as hwbridge.h's start-up object does.
struct StartLibrary {
  StartLibrary();
};
static const StartLibrary start_library;

using byte = uint8_t;
using boolean = bool;

constexpr int HIGH = 0x1;
constexpr int LOW = 0x0;

constexpr int INPUT = 0x0;  // pull switched off, as Arduino's
constexpr int OUTPUT = 0x1;
constexpr int INPUT_PULLUP = 0x2;
constexpr int INPUT_PULLDOWN = 0x3;

constexpr int LSBFIRST = 0;
constexpr int MSBFIRST = 1;

// attachInterrupt's modes. LOW and HIGH are levels, which the Pi does not
// report (attachInterrupt says so); HIGH is CHANGE's value, as on an Uno.
constexpr int CHANGE = 1;
constexpr int FALLING = 2;
constexpr int RISING = 3;

// Board pins 2 to 13 are the digital pins. The "analog pins" are the
// channels of the converter at I2C address 8 (analogRead); they are no
// digital pins.
constexpr uint8_t A0 = 14, A1 = 15, A2 = 16, A3 = 17, A4 = 18, A5 = 19, A6 = 20, A7 = 21;
constexpr uint8_t LED_BUILTIN = 13;
constexpr uint8_t SS = 10, MOSI = 11, MISO = 12, SCK = 13;
constexpr int NOT_AN_INTERRUPT = -1;
constexpr int digitalPinToInterrupt(int pin) { return pin >= 2 && pin <= 13 ? pin : NOT_AN_INTERRUPT; }

void pinMode(uint8_t pin, uint8_t mode);
// Any value but 0 is HIGH.
void digitalWrite(uint8_t pin, uint8_t value);
int digitalRead(uint8_t pin);
// A0 to A7, or 0 to 7: the converter's channel.
int analogRead(uint8_t pin);
// The library's waves: board pin 2 takes them from the PWM block, every
// other pin from a thread of its own. analogWrite's 0-255 is the share of
// each 2 ms period that the pin is high.
void analogWrite(uint8_t pin, int value);
void tone(uint8_t pin, unsigned int frequency, unsigned long duration = 0);
void noTone(uint8_t pin);

// Since start-up, on the monotonic clock, as unsigned long: on the 32-bit
// boards they wrap after 49.7 days and 71.6 minutes, as an Uno's do.
unsigned long millis();
unsigned long micros();
void delay(unsigned long ms);
void delayMicroseconds(unsigned int us);

void shiftOut(uint8_t dataPin, uint8_t clockPin, uint8_t bitOrder, uint8_t value);
uint8_t shiftIn(uint8_t dataPin, uint8_t clockPin, uint8_t bitOrder);

// The length in microseconds of the next pulse at `state` on the pin, 0
// when none began and ended within `timeout` microseconds.
unsigned long pulseIn(uint8_t pin, uint8_t state, unsigned long timeout = 1000000UL);
unsigned long pulseInLong(uint8_t pin, uint8_t state, unsigned long timeout = 1000000UL);

// Handlers run on the library's pin threads, one at a time; between
// noInterrupts() and interrupts() none runs (one due waits, then runs).
// Interrupts 0 and 1 are pins 2 and 3, as on an Uno; any other number is
// the board pin that digitalPinToInterrupt gives.
void attachInterrupt(uint8_t interruptNumber, void (*handler)(), int mode);
void detachInterrupt(uint8_t interruptNumber);
void noInterrupts();
void interrupts();

// Lets the other threads run.
void yield();

}  // namespace arduino
}  // namespace hwb

#endif
