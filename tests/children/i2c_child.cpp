// A program on the I2C bus for tests that need a process of their own (the
// setting is read once, before main):
//   i2c_child analog CH...         prints analogRead of each channel
//   i2c_child rs ADDRESS REGISTER  prints the reason and the byte of a one-byte read_rs
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hwbridge.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "analog") == 0) {
      while (i + 1 < argc && std::strcmp(argv[i + 1], "rs") != 0) {
        std::printf("%d\n", analogRead(static_cast<int>(std::strtol(argv[++i], nullptr, 0))));
      }
    } else if (std::strcmp(argv[i], "rs") == 0 && i + 2 < argc) {
      Wire.beginTransmission(static_cast<unsigned char>(std::strtol(argv[i + 1], nullptr, 0)));
      char reg = static_cast<char>(std::strtol(argv[i + 2], nullptr, 0));
      char byte = 0;
      int reason = Wire.read_rs(&reg, &byte, 1);
      std::printf("%d %d\n", reason, static_cast<unsigned char>(byte));
      i += 2;
    }
  }
  return 0;
}
