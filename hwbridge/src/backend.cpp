// SPDX-License-Identifier: MIT
#include "backend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board_internal.h"
#include "soc.h"

namespace hwb {

namespace {

constexpr const char* VARIABLE = "HWBRIDGE_BACKEND";

bool kernel = false;

}  // namespace

void choose_backend() {
  const char* value = std::getenv(VARIABLE);
  bool asked_registers = value != nullptr && std::strcmp(value, "registers") == 0;
  bool asked_kernel = value != nullptr && std::strcmp(value, "kernel") == 0;
  if (value != nullptr && *value != '\0' && !asked_registers && !asked_kernel) {
    std::fprintf(stderr, "hwbridge: %s: unknown value '%s' (one of: kernel, registers)\n", VARIABLE, value);
    std::exit(1);
  }
  keep_board_rev();
  bool rp1 = board_soc().soc == Soc::BCM2712;
  if (rp1 && asked_registers) {
    std::fprintf(stderr,
                 "hwbridge: %s=registers: the BCM2712's header GPIO, I2C and SPI are on its RP1 chip, which has "
                 "none of the registers this path drives; leave %s unset or set it to kernel\n",
                 VARIABLE, VARIABLE);
    std::exit(1);
  }
  kernel = asked_kernel || rp1;
}

bool kernel_path() { return kernel; }

}  // namespace hwb
