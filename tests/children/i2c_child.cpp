// A program on the I2C bus for tests that need a process of their own (the
// setting is read once, before main):
//   i2c_child analog CH...         prints analogRead of each channel
//   i2c_child rs ADDRESS REGISTER  prints the reason and the byte of a one-byte read_rs
//   i2c_child done-at-once         from here on BSC1 shows every transfer over at
//                                  once, as to a thread preempted right after the start
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hwbridge.h"
#include "hwsim/test_i2c.h"

namespace {

constexpr uint32_t DONE = 0x2;  // S.DONE of BSC1

}  // namespace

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
    } else if (std::strcmp(argv[i], "done-at-once") == 0) {
      hwsim::test::set_bsc1_dead(true, DONE);
    }
  }
  return 0;
}
