// SPDX-License-Identifier: MIT
// A small Arduino library carried in the sketch's folder: a pin that
// toggles every `interval` milliseconds without delay().
#ifndef BLINKER_H
#define BLINKER_H

#include <Arduino.h>

class Blinker {
 public:
  Blinker(uint8_t pin, unsigned long interval) : pin_(pin), interval_(interval) {}
  void begin();
  // True when it toggled.
  bool update();

 private:
  uint8_t pin_;
  unsigned long interval_;
  unsigned long previous_ = 0;
  int state_ = LOW;
};

#endif
