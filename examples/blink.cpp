// SPDX-License-Identifier: MIT
// Blinks an LED on board pin 9 (BCM 22, header pin 15) three times: 200 ms
// on, 200 ms off. Wire the LED's anode through a 330 ohm resistor to the pin
// and its cathode to ground.
#include <cstdio>

#include "hwbridge.h"

int main() {
  const int pin = 9;
  pinMode(pin, PINMODE_OUTPUT);
  for (int i = 0; i < 3; ++i) {
    digitalWrite(pin, 1);
    delay(200);
    digitalWrite(pin, 0);
    delay(200);
  }
  std::printf("blinked board pin %d (BCM %d) three times after %d ms\n", pin, raspberryPinNumber(pin), millis());
  return 0;
}
