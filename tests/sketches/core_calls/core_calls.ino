// SPDX-License-Identifier: MIT
// The core calls a sketch leans on: digitalWrite of any non-zero value, the
// analog pins, a pulse timed by pulseIn, and blink without delay on the
// built-in LED through a library carried in the sketch's folder.
#include "Blinker.h"

Blinker led(LED_BUILTIN, 50);
int blinks = 0;

void setup() {
  Serial.begin(9600);
  pinMode(9, OUTPUT);
  pinMode(2, INPUT);
  digitalWrite(9, 0x80 & 0xC0);
  Serial.print("pin 9 ");
  Serial.println(digitalRead(9));
  Serial.print("A0 ");
  Serial.println(analogRead(A0));
  Serial.print("A3 ");
  Serial.println(analogRead(A3));
  unsigned long pulse = pulseIn(2, HIGH, 3000000UL);
  Serial.print("pulse ");
  Serial.println(pulse >= 150000UL && pulse < 400000UL ? "about 200 ms" : "wrong");
  Serial.print("no pulse ");
  Serial.println(pulseIn(2, HIGH, 100000UL));
  led.begin();
}

void loop() {
  if (led.update() && ++blinks == 6) exit(0);
}
