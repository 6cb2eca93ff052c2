// SPDX-License-Identifier: MIT
// A 25-series SPI flash with its chip select on pin 10, driven by the
// sketch byte by byte as on an Uno: its JEDEC ID, a page programmed and
// read back.
#include <SPI.h>

const int CHIP_SELECT = 10;
const unsigned long CELL = 0x001000;

void setup() {
  Serial.begin(115200);
  SPI.begin();
  SPI.beginTransaction(SPISettings(1000000, MSBFIRST, SPI_MODE0));

  select();
  SPI.transfer(0x9F);
  byte id[3];
  for (byte& b : id) b = SPI.transfer(0);
  release();
  Serial.print("id");
  for (byte b : id) {
    Serial.print(' ');
    Serial.print(b, HEX);
  }
  Serial.println();

  command(0x06);  // write enable
  select();
  sendAddress(0x02, CELL);  // page program
  for (const char* p = "hwbridge"; *p != '\0'; ++p) SPI.transfer(*p);
  release();
  while (status() & 0x01) delay(1);

  select();
  sendAddress(0x03, CELL);  // read
  char text[9] = {};
  for (char& c : text) c = SPI.transfer(0);
  text[8] = '\0';
  release();
  Serial.print("read ");
  Serial.println(text);
  SPI.endTransaction();
  exit(0);
}

void loop() {}

void select() { digitalWrite(CHIP_SELECT, LOW); }
void release() { digitalWrite(CHIP_SELECT, HIGH); }

void command(byte code) {
  select();
  SPI.transfer(code);
  release();
}

byte status() {
  select();
  SPI.transfer(0x05);
  byte s = SPI.transfer(0);
  release();
  return s;
}

void sendAddress(byte code, unsigned long address) {
  SPI.transfer(code);
  SPI.transfer(address >> 16);
  SPI.transfer(address >> 8);
  SPI.transfer(address);
}
