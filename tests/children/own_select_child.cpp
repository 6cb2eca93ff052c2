// SPDX-License-Identifier: MIT
// A program that drives the chip selects of two flashes itself, as GPIO
// outputs: board pin 10 (BCM 8, the controller's CE0 pin) and board pin 5.
// It first reads the flash on pin 10 through the controller's CE0 while the
// pin is still in its SPI function, then each flash's JEDEC ID and two bytes
// at 0x10, a byte a transfer with the pin held low across them. Prints what
// it read.
//
// Each chip select is set high before it becomes an output, so that no
// device sees a select it was not meant to. The clock is slow (61 kHz), so
// that the bits lie far ahead of the program's next chip-select change.
#include <cstdio>

#include "hwbridge.h"

namespace {

constexpr unsigned char RDID = 0x9F, READ = 0x03;

void print_bytes(const char* what, const unsigned char* bytes, int n) {
  std::printf("%s", what);
  for (int i = 0; i < n; ++i) std::printf(" %02X", bytes[i]);
}

void read_flash(int cs, const char* name) {
  unsigned char id[3], data[2];
  digitalWrite(cs, LOW);
  SPI.transfer(RDID);
  for (unsigned char& b : id) b = SPI.transfer(0);
  digitalWrite(cs, HIGH);

  digitalWrite(cs, LOW);
  char command[4] = {static_cast<char>(READ), 0x00, 0x00, 0x10};
  SPI.transfernb(command, command, sizeof command);
  for (unsigned char& b : data) b = SPI.transfer(0);
  digitalWrite(cs, HIGH);

  print_bytes(name, id, 3);
  print_bytes(" data", data, 2);
  std::printf("\n");
}

void make_select(int cs) {
  digitalWrite(cs, HIGH);
  pinMode(cs, OUTPUT);
}

}  // namespace

int main() {
  make_select(5);
  SPI.begin();
  SPI.setClockDivider(4096);
  char id[4] = {static_cast<char>(RDID), 0, 0, 0};
  SPI.transfernb(id, id, sizeof id);
  print_bytes("ce0", reinterpret_cast<unsigned char*>(id) + 1, 3);
  std::printf("\n");

  make_select(10);
  read_flash(10, "pin10");
  read_flash(5, "pin5");
  SPI.end();
  return 0;
}
