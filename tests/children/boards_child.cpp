// SPDX-License-Identifier: MIT
// A program for the board tests, run as whatever board HWBRIDGE_SIM_BOARD
// names. It prints "main" first, then what its action asks for:
//
//   facts          where the blocks are mapped and whether each one answers,
//                  the revision, the header UART, and a watched pin
//   pull MODE PIN  the register accesses of pinMode(PIN, MODE) as offsets
//                  from the GPIO block, then the pin's level
//   clock          byteWaitUs after Wire.begin(), and the BSC1 divider that
//                  Wire.setClock(100000) writes
//   begins         Wire.begin() and SPI.begin() twice each, then one
//                  transfer on each bus: what they give
//   serial         the port's name, then "sent" once Serial.begin and a
//                  print have returned
//   refusals       Wire.setClock and SPI.setBitOrder(LSBFIRST) twice each,
//                  then an SPI transfer: what it gives
//   drive PIN      PIN made an output and driven high: its level as
//                  digitalRead and the board's line show it, and the line's
//                  function
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hwbridge.h"
#include "hwsim/test_api.h"

namespace {

void ignore() {}

void facts() {
  pinMode(9, PINMODE_OUTPUT);
  Wire.begin();
  Wire.beginTransmission(8);
  char command = static_cast<char>(0xDC);
  int i2c = Wire.write(&command, 1);
  SPI.begin();
  int spi = SPI.transfer(0x5A);
  Serial.begin(115200);
  const char* port = std::strrchr(Serial.portName, '/');
  attachInterrupt(2, ignore, DIGI_BOTH);
  detachInterrupt(2);
  std::printf("gpio=%#x rev=%d pin8=%d fn22=%u i2c=%d spi=%#x port=%s\n", static_cast<unsigned>(gpio.physAddr),
              getBoardRev(), raspberryPinNumber(8), hwsim::test::line_function(22), i2c, spi,
              port != nullptr ? port + 1 : Serial.portName);
}

void pull(int mode, int pin) {
  auto accesses = hwsim::test::accesses_during([&] { pinMode(pin, static_cast<Pinmode>(mode)); });
  auto base = reinterpret_cast<uintptr_t>(gpio.regs);
  for (const auto& a : accesses) {
    std::printf("%s %#04x %#x\n", a.write ? "w" : "r", static_cast<unsigned>(a.addr - base), a.value);
  }
  std::printf("level=%d\n", digitalRead(pin));
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("main\n");
  const char* action = argc > 1 ? argv[1] : "";
  if (std::strcmp(action, "facts") == 0) {
    facts();
  } else if (std::strcmp(action, "pull") == 0 && argc > 3) {
    // Each further pair of arguments is one more pinMode.
    for (int i = 2; i + 1 < argc; i += 2) pull(std::atoi(argv[i]), std::atoi(argv[i + 1]));
  } else if (std::strcmp(action, "begins") == 0) {
    for (int i = 0; i < 2; ++i) {
      Wire.begin();
      SPI.begin();
    }
    Wire.beginTransmission(8);
    char command = static_cast<char>(0xDC);
    int i2c = Wire.write(&command, 1);
    std::printf("i2c=%d spi=%#x\n", i2c, SPI.transfer(0x5A));
  } else if (std::strcmp(action, "serial") == 0) {
    std::printf("port=%s\n", Serial.portName);
    std::fflush(stdout);
    Serial.begin(115200);
    Serial.print("AT");
    std::printf("sent\n");
  } else if (std::strcmp(action, "refusals") == 0) {
    SPI.begin();
    for (int i = 0; i < 2; ++i) {
      Wire.setClock(400000);
      SPI.setBitOrder(LSBFIRST);
      std::printf("spi=%#x\n", SPI.transfer(0x5A));
    }
  } else if (std::strcmp(action, "drive") == 0 && argc > 2) {
    int pin = std::atoi(argv[2]);
    pinMode(pin, PINMODE_OUTPUT);
    digitalWrite(pin, 1);
    int line = hwsim::test::board_pin_line(pin);
    std::printf("read=%d line=%d fn=%u\n", digitalRead(pin), hwsim::test::line_level(line),
                hwsim::test::line_function(line));
  } else if (std::strcmp(action, "clock") == 0) {
    Wire.begin();
    std::printf("byteWaitUs=%d", Wire.byteWaitUs);
    Wire.setClock(100000);
    std::printf(" div100k=%u\n", bcm2835_peri_read(bcm2835_bsc1 + 0x14 / 4));
  }
  return 0;
}
