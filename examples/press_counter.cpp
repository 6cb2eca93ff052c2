// SPDX-License-Identifier: MIT
// Counts presses of a button on board pin 2 for three seconds and keeps the
// count in a 24C32-class EEPROM at I2C address 0x50 (two address bytes, the
// count at address 0), so that it survives a restart; lights board pin 9
// while the button is down and prints each new count.
#include <cstdio>

#include "hwbridge.h"

namespace {

constexpr int BUTTON = 2, LED = 9;
constexpr unsigned char EEPROM = 0x50;

int stored_count() {
  Wire.beginTransmission(EEPROM);
  Wire.write("\x00\x00", 2);
  Wire.requestFrom(EEPROM, 1);
  return Wire.read();
}

void store_count(int count) {
  const char bytes[3] = {0, 0, static_cast<char>(count)};
  Wire.beginTransmission(EEPROM);
  Wire.write(bytes, 3);
  delay(5);  // the part's write cycle
}

}  // namespace

int main() {
  Wire.begin();
  pinMode(BUTTON, PINMODE_INPUT);
  pinMode(LED, PINMODE_OUTPUT);
  int count = stored_count();
  std::printf("count so far: %d\n", count);
  int was = 0;
  for (long start = millis(); millis() - start < 3000;) {
    int down = digitalRead(BUTTON);
    digitalWrite(LED, down);
    if (down && !was) {
      store_count(++count);
      std::printf("pressed: %d\n", count);
    }
    was = down;
    delay(1);
  }
  return 0;
}
