// SPDX-License-Identifier: MIT
#include "Blinker.h"

void Blinker::begin() {
  pinMode(pin_, OUTPUT);
  previous_ = millis();
}

bool Blinker::update() {
  unsigned long now = millis();
  if (now - previous_ < interval_) return false;
  previous_ = now;
  state_ = state_ == LOW ? HIGH : LOW;
  digitalWrite(pin_, state_);
  return true;
}
