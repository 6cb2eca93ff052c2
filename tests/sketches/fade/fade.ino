// SPDX-License-Identifier: MIT
// Fades an LED on pin 2 up and down once with analogWrite, a step every
// 10 ms.
const int led = 2;
int brightness = 0;
int fadeAmount = 15;
int turns = 0;

void setup() { pinMode(led, OUTPUT); }

void loop() {
  analogWrite(led, brightness);
  brightness = brightness + fadeAmount;
  if (brightness <= 0 || brightness >= 255) {
    fadeAmount = -fadeAmount;
    if (++turns == 2) {
      analogWrite(led, 0);
      exit(0);
    }
  }
  delay(10);
}
