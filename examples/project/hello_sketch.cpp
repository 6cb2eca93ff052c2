// SPDX-License-Identifier: MIT
// The same program as a sketch: setup() and loop(), and the sketch runner's
// main. It ends when loop() calls exit().
#include <cstdio>
#include <cstdlib>

#include "hwbridge.h"

void setup() { pinMode(9, OUTPUT); }

void loop() {
  digitalWrite(9, HIGH);
  delay(100);
  digitalWrite(9, LOW);
  std::printf("hello from a sketch on a revision-%d board\n", getBoardRev());
  std::exit(0);
}
