// SPDX-License-Identifier: MIT
// Checks the SPI0 wiring: with MOSI (BCM 10, header pin 19) joined to MISO
// (BCM 9, header pin 21), every byte sent comes back in the same transfer.
#include <cstdio>
#include <cstring>

#include "hwbridge.h"

int main() {
  SPI.begin();               // takes the SPI0 pins; mode 0, chip select 0
  SPI.setClockDivider(256);  // 250 MHz / 256: about 1 MHz
  SPI.setDataMode(0);

  const char message[] = "hwbridge";
  char received[sizeof message] = {};
  char sent[sizeof message];
  std::memcpy(sent, message, sizeof message);
  SPI.transfernb(sent, received, sizeof message - 1);

  unsigned char single = SPI.transfer(0xA5);
  SPI.end();  // gives the pins back

  std::printf("sent \"%s\", received \"%s\", 0xa5 came back as 0x%02x\n", message, received, single);
  bool ok = std::memcmp(message, received, sizeof message) == 0 && single == 0xA5;
  std::puts(ok ? "loopback OK" : "loopback FAILED: is MOSI joined to MISO?");
  return ok ? 0 : 1;
}
