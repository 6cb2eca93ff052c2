// SPDX-License-Identifier: MIT
// An EEPROM (24C32 at 0x50) and a temperature sensor (TMP105 at 0x48) the
// Arduino way, and the status of each kind of failed transmission. The
// helpers are defined below their first use, as sketches have them.
#include <Wire.h>

const int EEPROM_ADDRESS = 0x50;
const int SENSOR_ADDRESS = 0x48;

void setup() {
  Serial.begin(9600);
  Wire.begin();
  report("config", writeRegister(SENSOR_ADDRESS, 1, 0x60));
  printTemperature(readTemperature());

  report("store", storeText(0x0010, "hello"));
  report("busy", probe(EEPROM_ADDRESS));
  while (probe(EEPROM_ADDRESS) != 0) delay(1);
  printStored(0x0010, 5);

  report("absent", writeRegister(0x23, 0, 0));
  report("absent read", Wire.requestFrom(0x23, 2));
  report("left", Wire.available());
  report("stretched", writeRegister(0x51, 0, 0));
  report("cut short", writeRegister(0x52, 0, 0));
  Wire.beginTransmission(EEPROM_ADDRESS);
  for (int i = 0; i < 33; ++i) Wire.write(0xEE);
  report("too long", Wire.endTransmission());
  exit(0);
}

void loop() {}

void report(const char* what, int status) {
  Serial.print(what);
  Serial.print(' ');
  Serial.println(status);
}

byte writeRegister(int address, byte reg, byte value) {
  Wire.beginTransmission(address);
  Wire.write(reg);
  Wire.write(value);
  return Wire.endTransmission();
}

byte probe(int address) {
  Wire.beginTransmission(address);
  return Wire.endTransmission();
}

int readTemperature() {
  Wire.beginTransmission(SENSOR_ADDRESS);
  Wire.write(0);
  Wire.endTransmission();
  if (Wire.requestFrom(SENSOR_ADDRESS, 2) != 2) return -1;
  int high = Wire.read();
  int low = Wire.read();
  return high << 8 | low;
}

// Whole degrees, then thousandths.
void printTemperature(int raw) {
  Serial.print("temperature ");
  Serial.print(raw >> 8);
  Serial.print('.');
  Serial.print((raw & 0xFF) * 1000L / 256);
  Serial.println(" C");
}

byte storeText(unsigned int cell, const char* text) {
  Wire.beginTransmission(EEPROM_ADDRESS);
  Wire.write(cell >> 8);
  Wire.write(cell & 0xFF);
  Wire.write(text);
  return Wire.endTransmission();
}

void printStored(unsigned int cell, int length) {
  Wire.beginTransmission(EEPROM_ADDRESS);
  Wire.write(cell >> 8);
  Wire.write(cell & 0xFF);
  Wire.endTransmission(false);
  Serial.print("stored ");
  Serial.print(Wire.requestFrom(EEPROM_ADDRESS, length));
  Serial.print(' ');
  while (Wire.available()) Serial.write(Wire.read());
  Serial.println();
}
