// SPDX-License-Identifier: MIT
// Dumps a serial EEPROM on the I2C bus (BCM 2 = SDA, BCM 3 = SCL) as hex and
// text, 16 bytes a line. Set for a 24C02 (256 bytes, one address byte); for a
// 24C32 or larger set addressBytes to 2 and size to its byte count.
#include <cctype>
#include <cstdio>

#include "hwbridge.h"

const unsigned char deviceAddress = 0x50;  // A0..A2 to ground
const int addressBytes = 1;
const int size = 256;

int main() {
  Wire.begin();
  for (int offset = 0; offset < size; offset += 16) {
    // Set the EEPROM's address pointer (high byte first), then read a line:
    // two transactions, the EEPROM keeps the pointer in between.
    char address[2] = {static_cast<char>(offset >> 8), static_cast<char>(offset)};
    Wire.beginTransmission(deviceAddress);
    uint8_t result = Wire.write(address + 2 - addressBytes, addressBytes);
    char line[16] = {};
    if (result == I2C_OK) {
      Wire.requestFrom(deviceAddress, sizeof line);
      result = Wire.read(line);
    }
    if (result != I2C_OK) {
      std::printf("no EEPROM at 0x%02x (reason %d)\n", deviceAddress, result);
      return 1;
    }

    std::printf("%04x:", offset);
    for (char c : line) std::printf(" %02x", static_cast<unsigned char>(c));
    std::printf("  ");
    for (char c : line) std::putchar(std::isprint(static_cast<unsigned char>(c)) ? c : '.');
    std::printf("\n");
  }
  Wire.endTransmission();  // hands the bus pins back
  return 0;
}
