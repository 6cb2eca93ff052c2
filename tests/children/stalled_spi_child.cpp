// SPDX-License-Identifier: MIT
// SPI transfers on an SPI0 that never answers (a controller held in reset,
// an emulator's empty block), for what a given-up transfer says:
//   stalled_spi_child N   N transfers of 0x77; prints what each returned
#include <cstdio>
#include <cstdlib>

#include "hwbridge.h"
#include "hwsim/test_spi.h"

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 1;
  SPI.begin();
  hwsim::test::spi_stall(true);
  for (int i = 0; i < count; ++i) std::printf("%#x\n", SPI.transfer(0x77));
  return 0;
}
