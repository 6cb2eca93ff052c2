// SPDX-License-Identifier: MIT
// Start-up on a real kernel: reaching main means the library read the
// revision and mapped its three blocks. Prints what it decided, then raises
// board pin 9 for 300 ms so that the sampler sees the line driven.
#include <cstdio>

#include "hwbridge.h"

int main() {
  std::printf("main rev=%d pin8=%d pin9=%d bsc0=%#x\n", getBoardRev(), raspberryPinNumber(8), raspberryPinNumber(9),
              static_cast<unsigned>(bsc0.physAddr));
  std::fflush(stdout);
  pinMode(9, PINMODE_OUTPUT);
  digitalWrite(9, 1);
  delay(300);
  digitalWrite(9, 0);
  std::printf("done millis=%d\n", millis());
  return 0;
}
