// SPDX-License-Identifier: MIT
// A program on the I2C bus for tests that need a process of their own (the
// setting is read once, before main):
//   i2c_child analog CH...         prints analogRead of each channel
//   i2c_child begin                Wire.begin(): BSC1 takes its pins
//   i2c_child rs ADDRESS REGISTER  prints the reason and the byte of a one-byte read_rs
//   i2c_child done-at-once         from here on BSC1 shows every transfer over at
//                                  once, as to a thread preempted right after the start
//   i2c_child pages ADDRESS MS     writes the 24C32 at ADDRESS page after page, each
//                                  page all of one value and the next write's value
//                                  another, and is killed (SIGKILL) MS ms after the
//                                  first write, in the middle of the writes
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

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
    } else if (std::strcmp(argv[i], "begin") == 0) {
      Wire.begin();
    } else if (std::strcmp(argv[i], "done-at-once") == 0) {
      hwsim::test::set_bsc1_dead(true, DONE);
    } else if (std::strcmp(argv[i], "pages") == 0 && i + 2 < argc) {
      constexpr unsigned PAGE = 32, PAGES = 4096 / PAGE;
      Wire.begin();
      Wire.beginTransmission(static_cast<unsigned char>(std::strtol(argv[i + 1], nullptr, 0)));
      int ms = std::atoi(argv[i + 2]);
      for (unsigned k = 0;; ++k) {
        unsigned at = k % PAGES * PAGE;
        char buf[2 + PAGE] = {static_cast<char>(at >> 8), static_cast<char>(at & 0xFF)};
        std::memset(buf + 2, static_cast<int>(k & 0xFF), PAGE);
        Wire.write(buf, sizeof buf);
        if (k == 0) {
          std::thread([ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            kill(getpid(), SIGKILL);
          }).detach();
        }
      }
    }
  }
  return 0;
}
