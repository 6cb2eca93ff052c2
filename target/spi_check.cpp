// SPDX-License-Identifier: MIT
// The SPI bus against the emulator's SPI flash on SPI0. The emulator keeps
// the flash selected for the whole boot (chip select is not wired to it), so
// a command only starts on a fresh boot, and whatever follows continues it:
//
//   spi_check id    JEDEC ID (0x9f), one transfer a byte
//   spi_check read  READ (0x03, 24-bit address) through transfernb, then 16
//                   more bytes of the same read one transfer a byte
//
// Each prints the bytes that came back in hex; the host compares them with
// the flash's model and image. The virtual board's flash releases its chip
// select after each transfer, as silicon does, unless it is given a held
// one (flash/held) to run this program as the emulator does.
#include <cstdio>
#include <string>

#include "hwbridge.h"

namespace {

constexpr unsigned READ_ADDRESS = 0x012345;
constexpr unsigned CHUNK = 16;

void print(const char* what, const unsigned char* bytes, unsigned n, int t0) {
  std::printf("%s ms=%d data=", what, millis() - t0);
  for (unsigned i = 0; i < n; ++i) std::printf("%02x", bytes[i]);
  std::printf("\n");
}

void bytewise(const char* what, unsigned char first, unsigned n) {
  unsigned char got[CHUNK + 4];
  int t0 = millis();
  for (unsigned i = 0; i < n; ++i) got[i] = SPI.transfer(i == 0 ? first : 0);
  print(what, got, n, t0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string part = argc > 1 ? argv[1] : "";
  SPI.begin();
  if (part == "id") {
    bytewise("id", 0x9f, 4);
  } else if (part == "read") {
    char tx[4 + CHUNK] = {0x03, static_cast<char>(READ_ADDRESS >> 16), static_cast<char>(READ_ADDRESS >> 8),
                          static_cast<char>(READ_ADDRESS)};
    char rx[sizeof tx];
    int t0 = millis();
    SPI.transfernb(tx, rx, sizeof tx);
    print("read", reinterpret_cast<unsigned char*>(rx), sizeof rx, t0);
    std::fflush(stdout);
    // Zeros go out: the flash stays in its read and sends the next bytes.
    bytewise("more", 0, CHUNK);
  } else {
    std::fprintf(stderr, "usage: spi_check id|read\n");
    return 2;
  }
  SPI.end();
  return 0;
}
