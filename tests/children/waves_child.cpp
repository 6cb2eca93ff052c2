// SPDX-License-Identifier: MIT
// Waves on pins, each step 200 ms apart: board pin 2 (BCM 18, PWM channel 0)
// at 64/255, then a 440 Hz tone there, then a 1 kHz tone of 100 ms; board
// pin 9 (a thread's) at 128/255, stopped by noTone, after which board pin 4
// goes high to mark the moment; a 440 Hz tone of 100 ms on board pin 3. It
// ends with waves running on board pins 2 and 5.
#include "hwbridge.h"

int main() {
  constexpr long STEP_MS = 200;
  analogWrite(2, 64);
  delay(STEP_MS);
  tone(2, 440);
  delay(STEP_MS);
  tone(2, 1000, 100);
  analogWrite(9, 128);
  delay(STEP_MS);
  noTone(9);
  digitalWrite(4, HIGH);
  pinMode(4, OUTPUT);
  tone(3, 440, 100);
  delay(STEP_MS);
  analogWrite(2, 128);
  analogWrite(5, 200);
  return 0;
}
