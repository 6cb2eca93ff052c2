// SPDX-License-Identifier: MIT
// A program that uses every bus once or more, for the waveform's bus lanes:
// SPI to a flash (mode 0, CE0) and a converter (mode 3, CE1, active high),
// I2C to an EEPROM and a sensor (with a repeated start) and to an address
// nobody answers, the UART against a loopback peer at 115200 baud. Prints
// what the UART brought back.
#include <cstdio>

#include "hwbridge.h"

int main() {
  SPI.begin();
  SPI.setChipSelectPolarity(1, 1);
  SPI.setClockDivider(128);
  SPI.setDataMode(0);
  SPI.chipSelect(0);
  char id[4] = {'\x9F', 0, 0, 0}, read[6] = {'\x03', 0, 0, 0x10, 0, 0};
  SPI.transfernb(id, id, sizeof id);
  SPI.transfernb(read, read, sizeof read);
  SPI.setDataMode(3);
  SPI.chipSelect(1);
  char adc[3] = {1, '\x90', 0};
  SPI.transfernb(adc, adc, sizeof adc);
  SPI.end();

  Wire.begin();
  Wire.beginTransmission(0x50);
  Wire.write("\x00\x10\xA5\x5A", 4);
  Wire.write("\x00\x10", 2);
  char two[2];
  Wire.requestFrom(0x50, 2);
  Wire.read(two);
  Wire.beginTransmission(0x48);
  char reg = 0;
  Wire.read_rs(&reg, two, 2);
  Wire.beginTransmission(0x33);
  Wire.write('x');

  Serial.begin(115200);
  Serial.print("Hi!\n");
  Serial.setTimeout(1000000);
  char back[5] = {};
  Serial.readBytes(back, 4);
  std::printf("%s", back);
  return 0;
}
