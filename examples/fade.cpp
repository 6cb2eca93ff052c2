// SPDX-License-Identifier: MIT
// An LED on board pin 2 fades up and down twice, in steps of 5 every 30 ms.
// Board pin 2 is BCM 18, whose wave comes from the SoC's PWM block: the LED
// sees a steady 500 Hz however busy the program is. Wiring: board pin 2 to
// the LED's anode through a 330 ohm resistor, the cathode to ground.
#include <cstdio>

#include "hwbridge.h"

const int ledPin = 2;
const int step = 5;

int main() {
  int brightness = 0;
  int change = step;
  for (int n = 0; n < 4 * 255 / step; ++n) {
    analogWrite(ledPin, brightness);
    if (brightness == 0 || brightness == 255) std::printf("brightness %d\n", brightness);
    brightness += change;
    if (brightness <= 0 || brightness >= 255) change = -change;  // turn at either end
    delay(30);
  }
  analogWrite(ledPin, 0);
  return 0;
}
