// SPDX-License-Identifier: MIT
#include "kernel_driver.h"

#include <unistd.h>

#include <cstdio>

#include "device_paths.h"

namespace hwb {

namespace {

// Looked for once: a begin in a loop costs no system call after the first.
bool say_if_there(const char* who, const char* node, const char* driver, const char* setting) {
  if (access(node, F_OK) == 0) {
    std::fprintf(stderr,
                 "%s: the kernel's %s driver is loaded (%s) and drives the same registers; turn it off with %s\n", who,
                 driver, node, setting);
  }
  return true;
}

}  // namespace

void note_kernel_i2c_driver() {
  static const bool noted = say_if_there("Wire.begin", i2c_driver_path(), "I2C", "dtparam=i2c_arm=off in config.txt");
  (void)noted;
}

void note_kernel_spi_driver() {
  static const bool noted = say_if_there("SPI.begin", spi_driver_path(), "SPI", "dtparam=spi=off in config.txt");
  (void)noted;
}

}  // namespace hwb
