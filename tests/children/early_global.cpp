// SPDX-License-Identifier: MIT
// Globals that use the library from their constructors, as Arduino code
// has them: a pin driven, the serial port opened, both buses set up. Linked
// with early_global_main.cpp, before it and after it.
#include <cstdio>

#include "hwbridge.h"

namespace {

class Led {
 public:
  explicit Led(int pin) {
    pinMode(pin, OUTPUT);
    digitalWrite(pin, HIGH);
  }
};

class Buses {
 public:
  Buses() {
    Serial.begin(9600);
    Serial.setTimeout(5000);
    Wire.setClock(100000);
    Wire.begin();
    SPI.begin();
    std::printf("global: rev=%d transfer=%#x\n", getBoardRev(), SPI.transfer(0x5a));
  }
};

}  // namespace

Led led(9);
Buses buses;
