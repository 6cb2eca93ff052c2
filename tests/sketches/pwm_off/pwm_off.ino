// SPDX-License-Identifier: MIT
// Two dimmed LEDs switched fully on and off with digitalWrite, a third
// read with digitalRead, and a buzzer whose tone a digitalWrite leaves
// sounding; pin 13 marks the moment.
const int bright = 2, dark = 9, read = 3, buzzer = 8, marker = 13;

void setup() {
  pinMode(marker, OUTPUT);
  analogWrite(bright, 64);
  analogWrite(dark, 64);
  analogWrite(read, 64);
  tone(buzzer, 1000);
  delay(50);
  digitalWrite(bright, HIGH);
  digitalWrite(dark, LOW);
  digitalRead(read);
  digitalWrite(buzzer, LOW);
  digitalWrite(marker, HIGH);
  delay(50);
  exit(0);
}

void loop() {}
