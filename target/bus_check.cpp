// SPDX-License-Identifier: MIT
// The buses with nothing attached, and pin-change callbacks, on a real
// kernel. The boot's first I2C write never gets going on the emulated BSC
// and has to come back on the library's own bound; an SPI transfer with no
// device reads 0; where the GPIO chip's sysfs numbers do not start at 0, the
// right line has to be exported.
#include <dirent.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "hwbridge.h"

namespace {

std::atomic<int> calls{0};  // counted on the pin's thread
void on_edge() { ++calls; }

// The exported lines: gpioN entries of the sysfs GPIO directory.
std::string exported() {
  std::string names;
  if (DIR* dir = opendir("/sys/class/gpio")) {
    while (dirent* e = readdir(dir)) {
      if (std::strncmp(e->d_name, "gpio", 4) == 0 && e->d_name[4] >= '0' && e->d_name[4] <= '9')
        names += std::string(names.empty() ? "" : ",") + e->d_name;
    }
    closedir(dir);
  }
  return names.empty() ? "-" : names;
}

std::string first_line(const std::string& path) {
  char text[64] = "-";
  if (std::FILE* f = std::fopen(path.c_str(), "r")) {
    if (std::fgets(text, sizeof text, f) == nullptr) std::strcpy(text, "-");
    std::fclose(f);
  }
  text[std::strcspn(text, "\n")] = '\0';
  return text;
}

}  // namespace

int main() {
  const char command[] = {static_cast<char>(0xDC)};
  Wire.begin();
  Wire.beginTransmission(8);
  int t0 = millis();
  unsigned result = Wire.write(command, 1);
  std::printf("i2c result=%u ms=%d\n", result, millis() - t0);
  std::fflush(stdout);

  SPI.begin();
  t0 = millis();
  unsigned in = SPI.transfer(0xA5);
  std::printf("spi in=%u ms=%d\n", in, millis() - t0);
  SPI.end();
  std::fflush(stdout);

  attachInterrupt(9, on_edge, DIGI_RISING);
  delay(300);
  std::string lines = exported();
  std::string edge = lines == "-" ? "-" : first_line("/sys/class/gpio/" + lines.substr(0, lines.find(',')) + "/edge");
  std::printf("irq exported=%s edge=%s calls=%d\n", lines.c_str(), edge.c_str(), calls.load());
  std::fflush(stdout);
  detachInterrupt(9);
  delay(100);
  std::printf("irq after-detach exported=%s calls=%d\n", exported().c_str(), calls.load());
  return 0;
}
