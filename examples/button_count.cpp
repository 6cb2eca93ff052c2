// SPDX-License-Identifier: MIT
// Counts presses of a button on board pin 2 (BCM 18, header pin 12), wired
// to 3.3 V with a 10 kOhm pull-down to ground, until three presses or ten
// seconds. The handler runs on the library's thread for that pin, so it only
// counts; main does the printing.
#include <atomic>
#include <cstdio>

#include "hwbridge.h"

const int buttonPin = 2;
std::atomic<int> presses{0};

void onPress() { ++presses; }

int main() {
  attachInterrupt(buttonPin, onPress, DIGI_RISING);
  std::printf("press the button on board pin %d three times\n", buttonPin);
  std::fflush(stdout);

  int shown = 0;
  for (int waited = 0; shown < 3 && waited < 10000; waited += 10) {
    delay(10);
    for (int now = presses; shown < now;) std::printf("press %d\n", ++shown);
    std::fflush(stdout);
  }
  detachInterrupt(buttonPin);
  std::printf("%d presses\n", shown);
  return shown == 3 ? 0 : 1;
}
