// SPDX-License-Identifier: MIT
// SPI with the sketch's own chip select on pin 10, as on an Uno: bytes,
// 16-bit words and buffers in both bit orders, and the old setters. The
// device answers each byte with itself.
#include <SPI.h>

const int CHIP_SELECT = 10;

void setup() {
  Serial.begin(115200);
  SPI.begin();
  pinMode(CHIP_SELECT, OUTPUT);

  SPI.beginTransaction(SPISettings(1000000, MSBFIRST, SPI_MODE0));
  digitalWrite(CHIP_SELECT, LOW);
  show(SPI.transfer(0x9F));
  show(SPI.transfer16(0x1234));
  byte buffer[3] = {0x01, 0x02, 0x80};
  SPI.transfer(buffer, sizeof buffer);
  for (byte b : buffer) show(b);
  digitalWrite(CHIP_SELECT, HIGH);
  SPI.endTransaction();

  SPI.beginTransaction(SPISettings(1000000, LSBFIRST, SPI_MODE3));
  digitalWrite(CHIP_SELECT, LOW);
  show(SPI.transfer(0x01));
  show(SPI.transfer16(0x1234));
  digitalWrite(CHIP_SELECT, HIGH);
  SPI.endTransaction();

  SPI.setBitOrder(MSBFIRST);
  SPI.setDataMode(SPI_MODE1);
  SPI.setClockDivider(SPI_CLOCK_DIV16);
  digitalWrite(CHIP_SELECT, LOW);
  show(SPI.transfer(0xA5));
  digitalWrite(CHIP_SELECT, HIGH);
  SPI.end();
  exit(0);
}

void loop() {}

void show(unsigned int value) { Serial.println(value, HEX); }
