// SPDX-License-Identifier: MIT
// A sketch written the Arduino way: setup() and loop(), no main (the sketch
// runner calls them: hwbridge_program(sketch SKETCH sketch.cpp)). An LED on
// board pin 9 blinks; a button from board pin 2 to ground, held high by the
// pin's pull-up, is counted on every change; each round shifts the round's
// number into a 74HC595 (SER, SRCLK, RCLK on board pins 3, 4, 5) and
// exchanges three bytes with the SPI device, and the serial port tells what
// happened. After three rounds it waits for three presses and ends.
#include <atomic>
#include <cstdlib>

#include "hwbridge.h"

const int ledPin = 9, buttonPin = 2, dataPin = 3, clockPin = 4, latchPin = 5;

// Drives its pin from its constructor, before setup() runs.
class Led {
 public:
  explicit Led(int pin) : pin_(pin) {
    pinMode(pin_, OUTPUT);
    digitalWrite(pin_, LOW);
  }
  void set(bool on) { digitalWrite(pin_, on ? HIGH : LOW); }

 private:
  int pin_;
};

Led led(ledPin);
std::atomic<int> changes{0};  // counted on the button pin's own thread
byte rounds = 0;

void onChange() { ++changes; }

void setup() {
  Serial.begin(115200);
  pinMode(buttonPin, INPUT_PULLUP);
  attachInterrupt(digitalPinToInterrupt(buttonPin), onChange, CHANGE);
  pinMode(dataPin, OUTPUT);
  pinMode(clockPin, OUTPUT);
  pinMode(latchPin, OUTPUT);
  SPI.begin();
  Serial.println("sketch up");
}

void loop() {
  led.set(true);
  delay(50);
  led.set(false);
  delay(50);

  digitalWrite(latchPin, LOW);
  shiftOut(dataPin, clockPin, MSBFIRST, rounds);
  digitalWrite(latchPin, HIGH);

  byte exchange[3] = {rounds, 0xA5, 0x3C};
  SPI.beginTransaction(SPISettings(1000000, MSBFIRST, SPI_MODE0));
  SPI.transfer(exchange, sizeof exchange);
  SPI.endTransaction();

  Serial.print("round ");
  Serial.print(rounds);
  Serial.print(": got");
  for (byte b : exchange) {
    Serial.print(' ');
    Serial.print(b, HEX);
  }
  Serial.print(", ");
  Serial.println(rounds * 0.25);

  if (++rounds < 3) return;
  for (unsigned long start = millis(); changes < 6 && millis() - start < 10000;) delay(10);
  detachInterrupt(digitalPinToInterrupt(buttonPin));
  Serial.print("button changed ");
  Serial.print(changes.load());
  Serial.println(" times");
  std::exit(changes == 6 ? 0 : 1);
}
