// SPDX-License-Identifier: MIT
// The I2C bus against the emulator's own device models on BSC1, and, built
// for the virtual board, against its models of the same parts. One part a
// run, named by the argument; each prints one line per transfer with its
// reason code, its time and the bytes that came back in hex, and the host
// compares them with the device images and data sheets.
//
//   i2c_check eeprom     pointer writes and reads at the EEPROM at 0x50
//   i2c_check sensor     read_rs of each register of the sensor at 0x48
//   i2c_check converter  analogRead of every channel at 0x08, and of 8
//   i2c_check absent     write, read and read_rs to 0x33, where nothing is
//
// The emulated BSC drops FIFO bytes written while no transfer is active, so
// the boot's first write sends nothing and a write of more than 16 bytes
// loses its first 16. Silicon takes a pre-filled FIFO. Every run therefore
// starts with a throwaway write, and no checked write is longer than 16
// bytes. On the virtual board, as on silicon, that write is an ordinary
// pointer write to the EEPROM.
#include <cstdio>
#include <cstring>
#include <string>

#include "hwbridge.h"

namespace {

constexpr unsigned char EEPROM = 0x50;
constexpr unsigned char SENSOR = 0x48;
constexpr unsigned char CONVERTER = 0x08;
constexpr unsigned char ABSENT = 0x33;

std::string hex(const char* bytes, unsigned n) {
  std::string text;
  char two[3];
  for (unsigned i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(bytes[i]));
    text += two;
  }
  return text.empty() ? "-" : text;
}

void line(const char* what, unsigned result, int t0, const char* bytes = nullptr, unsigned n = 0) {
  std::printf("%s result=%u ms=%d data=%s\n", what, result, millis() - t0, hex(bytes, n).c_str());
  std::fflush(stdout);
}

// Sets the EEPROM's 2-byte address pointer, then reads n bytes from there.
void eeprom_read(const char* what, unsigned address, unsigned n) {
  char pointer[] = {static_cast<char>(address >> 8), static_cast<char>(address)};
  char data[64] = {};
  Wire.beginTransmission(EEPROM);
  int t0 = millis();
  unsigned set = Wire.write(pointer, 2);
  Wire.requestFrom(EEPROM, static_cast<int>(n));
  unsigned got = Wire.read(data);
  std::printf("%s pointer=%u result=%u ms=%d data=%s\n", what, set, got, millis() - t0, hex(data, n).c_str());
  std::fflush(stdout);
}

void eeprom() {
  eeprom_read("read8", 0x0010, 8);
  eeprom_read("read40", 0x0123, 40);
  // Address 0x01a0 and 12 bytes: 14 in all, within the FIFO.
  char write[14] = {0x01, static_cast<char>(0xa0)};
  for (int i = 0; i < 12; ++i) write[2 + i] = static_cast<char>(0xf0 - 7 * i);
  Wire.beginTransmission(EEPROM);
  int t0 = millis();
  unsigned result = Wire.write(write, sizeof write);
  line("write12", result, t0, write + 2, 12);
  eeprom_read("readback12", 0x01a0, 12);
}

void sensor_register(const char* what, char reg, unsigned n) {
  char data[2] = {};
  Wire.beginTransmission(SENSOR);
  int t0 = millis();
  unsigned result = Wire.read_rs(&reg, data, n);
  line(what, result, t0, data, n);
}

void sensor() {
  sensor_register("temp9", 0, 2);
  sensor_register("config", 1, 1);
  sensor_register("tlow", 2, 2);
  sensor_register("thigh", 3, 2);
  // Configuration R1 R0 = 11: 12-bit conversions.
  const char resolution[] = {1, 0x60};
  Wire.beginTransmission(SENSOR);
  int t0 = millis();
  line("set12", Wire.write(resolution, 2), t0);
  sensor_register("config12", 1, 1);
  sensor_register("temp12", 0, 2);
}

void converter() {
  for (int channel = 0; channel <= 8; ++channel) {
    int t0 = millis();
    int value = analogRead(channel);
    std::printf("adc ch=%d value=%d ms=%d\n", channel, value, millis() - t0);
  }
  // The pointer of the device stands where channel 7's two reads left it,
  // unless channel 8 moved something on the bus.
  Wire.beginTransmission(CONVERTER);
  std::printf("after next=%02x\n", Wire.read());
}

void absent() {
  char data[4] = {};
  const char byte = 0x5a;
  Wire.beginTransmission(ABSENT);
  int t0 = millis();
  line("write", Wire.write(&byte, 1), t0);
  Wire.requestFrom(ABSENT, 4);
  t0 = millis();
  line("read", Wire.read(data), t0);
  char reg = 0;
  t0 = millis();
  line("read_rs", Wire.read_rs(&reg, data, 2), t0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string part = argc > 1 ? argv[1] : "";
  Wire.begin();
  // The throwaway write: nothing reaches the bus, and the library's own
  // bound has to end it. It leaves the emulated controller mid-transfer to
  // that address, and the next write lands only when it names the same
  // address: the EEPROM's pointer once more, after which any address works.
  const char zero[] = {0, 0};
  Wire.beginTransmission(EEPROM);
  int t0 = millis();
  line("first", Wire.write(zero, 2), t0);
  t0 = millis();
  line("settle", Wire.write(zero, 2), t0);
  if (part == "eeprom") eeprom();
  else if (part == "sensor") sensor();
  else if (part == "converter") converter();
  else if (part == "absent") absent();
  else {
    std::fprintf(stderr, "usage: i2c_check eeprom|sensor|converter|absent\n");
    return 2;
  }
  return 0;
}
