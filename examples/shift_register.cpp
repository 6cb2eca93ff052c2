// SPDX-License-Identifier: MIT
// A running light on eight LEDs behind a 74HC595 shift register: the lit LED
// moves from output QA to QH and back. Wiring: SER (pin 14) to board pin 2,
// SRCLK (pin 11) to board pin 3, RCLK (pin 12) to board pin 4, /OE to ground,
// /SRCLR to 3.3 V, the LEDs on QA to QH through resistors.
#include <cstdio>

#include "hwbridge.h"

const int dataPin = 2;   // SER
const int clockPin = 3;  // SRCLK: shifts on the rising edge
const int latchPin = 4;  // RCLK: the outputs take the shifted byte on its rising edge

// Shifts one byte in, QH's bit first, and shows it on the outputs.
void show(uint8_t pattern) {
  digitalWrite(latchPin, 0);
  shiftOut(dataPin, clockPin, BIT_ORDER_MSB_FIRST, pattern);
  digitalWrite(latchPin, 1);
}

int main() {
  pinMode(dataPin, PINMODE_OUTPUT);
  pinMode(clockPin, PINMODE_OUTPUT);
  pinMode(latchPin, PINMODE_OUTPUT);

  for (int step = 0; step < 14; ++step) {
    int led = step < 8 ? step : 14 - step;  // 0..7, then back down to 1
    uint8_t pattern = static_cast<uint8_t>(1 << led);
    show(pattern);
    std::printf("Q%c on (0x%02x)\n", 'A' + led, pattern);
    delay(50);
  }
  show(0);  // all off
  return 0;
}
