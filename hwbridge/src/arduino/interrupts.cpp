// SPDX-License-Identifier: MIT
// The sketch's pin-change handlers and noInterrupts/interrupts. The library
// calls a handler on its pin's thread; here each call first waits at one
// gate, which a running handler and a sketch between noInterrupts() and
// interrupts() hold, so handlers run one at a time and never while the
// sketch has interrupts off, as an Uno's interrupt routines.
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "hwbridge.h"
#include "hwbridge/arduino/core.h"

namespace hwb {
namespace arduino {

namespace {

constexpr int FIRST_PIN = 2;
constexpr int LAST_PIN = 13;
constexpr int PINS = LAST_PIN + 1;

std::mutex gate_lock;
std::condition_variable gate_opened;
bool gate_closed = false;
void (*handlers[PINS])() = {};

thread_local bool holds_gate = false;  // this thread called noInterrupts()
thread_local bool in_handler = false;

// A handler detached while its call waited at the gate is not called.
template <int Pin>
void call_handler() {
  std::unique_lock<std::mutex> lock(gate_lock);
  gate_opened.wait(lock, [] { return !gate_closed || handlers[Pin] == nullptr; });
  void (*handler)() = handlers[Pin];
  if (handler == nullptr) return;
  gate_closed = true;
  lock.unlock();
  in_handler = true;
  handler();
  in_handler = false;
  lock.lock();
  gate_closed = false;
  gate_opened.notify_all();
}

template <int... Pins>
struct Callers {
  static constexpr void (*at[sizeof...(Pins)])() = {call_handler<Pins>...};
};
using PinCallers = Callers<2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13>;

Digivalue edges(int mode) {
  switch (mode) {
    case RISING: return DIGI_RISING;
    case FALLING: return DIGI_FALLING;
    default: return DIGI_BOTH;
  }
}

// Interrupts 0 and 1 are board pins 2 and 3, as an Uno's INT0 and INT1;
// every other number is its board pin (digitalPinToInterrupt).
int pin_of(uint8_t interruptNumber) {
  return interruptNumber < FIRST_PIN ? interruptNumber + FIRST_PIN : interruptNumber;
}

}  // namespace

void attachInterrupt(uint8_t interruptNumber, void (*handler)(), int mode) {
  int pin = pin_of(interruptNumber);
  if (pin > LAST_PIN) return;
  if (mode != CHANGE && mode != RISING && mode != FALLING) {
    std::fprintf(stderr,
                 "attachInterrupt(%d): the Pi reports edges only (RISING, FALLING, CHANGE), not a LOW level; no "
                 "handler attached\n",
                 pin);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(gate_lock);
    handlers[pin] = handler;
  }
  ::attachInterrupt(pin, PinCallers::at[pin - FIRST_PIN], edges(mode));
}

void detachInterrupt(uint8_t interruptNumber) {
  int pin = pin_of(interruptNumber);
  if (pin > LAST_PIN) return;
  {
    std::lock_guard<std::mutex> lock(gate_lock);
    handlers[pin] = nullptr;
    gate_opened.notify_all();
  }
  ::detachInterrupt(pin);
}

// Waits for a running handler to return. In a handler it does nothing:
// handlers already run with the gate closed.
void noInterrupts() {
  if (holds_gate || in_handler) return;
  std::unique_lock<std::mutex> lock(gate_lock);
  gate_opened.wait(lock, [] { return !gate_closed; });
  gate_closed = true;
  holds_gate = true;
}

void interrupts() {
  if (!holds_gate) return;
  std::lock_guard<std::mutex> lock(gate_lock);
  gate_closed = false;
  holds_gate = false;
  gate_opened.notify_all();
}

}  // namespace arduino
}  // namespace hwb
