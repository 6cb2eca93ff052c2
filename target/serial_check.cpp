// SPDX-License-Identifier: MIT
// The serial port on the board's own PL011: every byte value out in one write,
// then back from the host's echoing peer. Prints the counts and the bytes that
// came back in hex, so that the host compares them itself.
#include <cstdio>

#include "hwbridge.h"

int main() {
  Serial.begin(115200);
  Serial.flush();
  char out[256], back[256];
  for (int i = 0; i < 256; ++i) out[i] = static_cast<char>(i);
  int sent = Serial.write(out, 256);
  // readBytes polls without sleeping, so on an otherwise idle board its CPU
  // time runs about as fast as the clock: 5 s is far beyond the round trip,
  // yet a lost echo still ends well inside the boot's bound.
  Serial.setTimeout(5000000);
  int n = Serial.readBytes(back, 256);
  std::printf("sent=%d back=%d\n", sent, n);
  for (int i = 0; i < n; ++i) std::printf("%02x", static_cast<unsigned char>(back[i]));
  std::printf("\n");
  Serial.end();
  return 0;
}
