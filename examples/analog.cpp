// SPDX-License-Identifier: MIT
// Reads the eight channels of the analog-to-digital converter at I2C address
// 8 (on BCM 2 = SDA, BCM 3 = SCL: header pins 3 and 5 on a revision-2 board).
// analogRead scales the converter's 12-bit sample to 0..1023.
#include <cstdio>

#include "hwbridge.h"

int main() {
  for (int channel = 0; channel < 8; ++channel) {
    int value = analogRead(channel);
    // As a fraction of the converter's reference voltage.
    std::printf("channel %d: %4d (%3d%%)\n", channel, value, value * 100 / 1023);
  }
  return 0;
}
