// SPDX-License-Identifier: MIT
// What the globals of early_global.cpp left behind: the pin still driven, and
// Serial and Wire as they set them, not constructed again after them.
#include <cstdio>

#include "hwbridge.h"

int main() {
  std::printf("main: pin9=%d port=%s timeout=%ld byteWaitUs=%d transfer=%#x\n", digitalRead(9),
              Serial.portFd > 0 ? "open" : "closed", Serial.timeoutUs, Wire.byteWaitUs, SPI.transfer(0xa5));
  return 0;
}
