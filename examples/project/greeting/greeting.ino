// SPDX-License-Identifier: MIT
// The same program as an Arduino sketch: <Arduino.h> comes by itself, and
// greet() may be called above the place that defines it.
void setup() { pinMode(LED_BUILTIN, OUTPUT); }

void loop() {
  digitalWrite(LED_BUILTIN, HIGH);
  delay(100);
  digitalWrite(LED_BUILTIN, LOW);
  greet();
  exit(0);
}

void greet() { printf("hello from an Arduino sketch, LED on board pin %d\n", LED_BUILTIN); }
