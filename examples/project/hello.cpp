// SPDX-License-Identifier: MIT
// A program of one's own, built against an installed hwbridge: blinks board
// pin 9 once and says which board it ran on.
#include <cstdio>

#include "hwbridge.h"

int main() {
  pinMode(9, PINMODE_OUTPUT);
  digitalWrite(9, 1);
  delay(100);
  digitalWrite(9, 0);
  std::printf("hello from a revision-%d board: board pin 8 is BCM %d\n", getBoardRev(), raspberryPinNumber(8));
  return 0;
}
