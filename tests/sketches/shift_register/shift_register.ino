// SPDX-License-Identifier: MIT
// Eight LEDs on a 74HC595: its serial input on pin 11, its shift clock on
// pin 12 and its latch (storage clock) on pin 8. Each pattern is shifted in
// with the latch low and shown when the latch rises.
const int latchPin = 8;
const int clockPin = 12;
const int dataPin = 11;

const byte patterns[] = {0x01, 0x02, 0x04, 0x80, 0xAA, 0x55, 0xF0};

void show(byte pattern, uint8_t order) {
  digitalWrite(latchPin, LOW);
  shiftOut(dataPin, clockPin, order, pattern);
  digitalWrite(latchPin, HIGH);
}

void setup() {
  Serial.begin(9600);
  pinMode(latchPin, OUTPUT);
  pinMode(clockPin, OUTPUT);
  pinMode(dataPin, OUTPUT);
  for (byte p : patterns) {
    show(p, MSBFIRST);
    Serial.println(p, BIN);
    delay(20);
  }
  show(0x03, LSBFIRST);  // wired the other way round: shows 11000000
  delay(20);
  show(0, MSBFIRST);
  exit(0);
}

void loop() {}
