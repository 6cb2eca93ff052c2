// SPDX-License-Identifier: MIT
// The library's Wire and SPI against the board's EEPROM, temperature sensor,
// flash and converter, as a program talks to the real parts, write cycles
// and busy flags included: on the register path and through the kernel's
// i2c-dev and spidev.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "hwbridge.h"
#include "hwsim/test_api.h"
#include "hwsim/test_i2c.h"
#include "hwsim/test_spi.h"
#include "paths.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr unsigned char EEPROM = 0x50, SENSOR = 0x48;

// The count given to requestFrom is what read uses, so buf must hold n bytes. A failed read is
// recorded but the buffer still comes back.
Bytes wire_read(unsigned char address, int n) {
  std::string buf(static_cast<size_t>(n), '\0');
  Wire.requestFrom(address, n);
  EXPECT_EQ(Wire.read(&buf[0]), I2C_OK);
  return Bytes(buf.begin(), buf.end());
}

// Hands back the reason code unchecked, since the write-cycle test expects refusals.
uint8_t wire_write(unsigned char address, const Bytes& bytes) {
  Wire.beginTransmission(address);
  return Wire.write(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()));
}

// Full duplex: in[i] arrives while out[i] leaves, so an answer starts only after the command bytes
// and out needs padding to clock it in.
Bytes spi_period(unsigned char cs, Bytes out) {
  Bytes in(out.size());
  SPI.chipSelect(cs);
  SPI.transfernb(reinterpret_cast<char*>(out.data()), reinterpret_cast<char*>(in.data()),
                 static_cast<unsigned>(out.size()));
  return in;
}

TEST(Devices, EepromAndSensorOnWire) {
  ASSERT_TRUE(hwsim::test::set_i2c_devices("eeprom@0x50;tmp105@0x48:0=0x1910"));
  Wire.begin();
  EXPECT_EQ(wire_write(EEPROM, {0x01, 0x1F, 'h', 'i', '!'}), I2C_OK);  // 0x11F, then 0x100, 0x101
  EXPECT_EQ(wire_write(EEPROM, {0x01, 0x00}), I2C_OK);
  EXPECT_EQ(wire_read(EEPROM, 3), (Bytes{'i', '!', 0xFF}));
  EXPECT_EQ(wire_write(EEPROM, {0x01, 0x1F}), I2C_OK);
  EXPECT_EQ(wire_read(EEPROM, 2), (Bytes{'h', 0xFF}));

  char reg = 0;
  char t[2] = {};
  Wire.beginTransmission(SENSOR);
  hwsim::test::clear_events();
  EXPECT_EQ(Wire.read_rs(&reg, t, 2), I2C_OK);
  EXPECT_EQ(Bytes(t, t + 2), (Bytes{0x19, 0x00}));  // 25 degC at 9 bits
  // The register write and the read joined by a repeated start, on both paths.
  std::vector<hwsim::TraceEvent> rs = hwsim::test::events("i2c");
  ASSERT_EQ(rs.size(), 2u);
  EXPECT_EQ(rs[0].str("dir"), "w");
  EXPECT_EQ(rs[1].str("dir"), "r");
  EXPECT_EQ(rs[1].fields.value("rs", false), true);
  EXPECT_EQ(wire_write(SENSOR, {0x01, 0x60}), I2C_OK);
  Wire.beginTransmission(SENSOR);
  EXPECT_EQ(Wire.read_rs(&reg, t, 2), I2C_OK);
  EXPECT_EQ(Bytes(t, t + 2), (Bytes{0x19, 0x10}));  // 25.0625 at 12 bits
}

TEST(Devices, AWriteCycleRefusesTheAddressUntilItEnds) {
  ASSERT_TRUE(hwsim::test::set_i2c_devices("eeprom@0x50/busy=20000"));
  Wire.begin();
  EXPECT_EQ(wire_write(EEPROM, {0x00, 0x00}), I2C_OK);  // no data: no write cycle
  // Taken before the write, so the measured time covers the whole 20 ms cycle.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(wire_write(EEPROM, {0x00, 0x00, 0x42}), I2C_OK);
  EXPECT_EQ(wire_write(EEPROM, {0x00, 0x00}), I2C_NACK);
  int refused = 1;
  while (wire_write(EEPROM, {0x00, 0x00}) == I2C_NACK) ++refused;  // acknowledge polling
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
  EXPECT_GE(refused, 1);
  // The poll that was acknowledged also set the pointer to 0.
  EXPECT_EQ(wire_read(EEPROM, 1), Bytes{0x42});
}

// What a read that goes wrong reports. The kernel's i2c-bcm2835 gives one
// errno (EIO) for a clock-stretch time-out and for a read the slave cut
// short: both read as the time-out there.
TEST(Devices, AReadThatGoesWrongSaysHow) {
  struct Case {
    const char* devices;
    uint8_t registers, kernel;
  };
  for (const Case& c : {Case{"", I2C_NACK, I2C_NACK}, Case{"mem@0x50/nack", I2C_NACK, I2C_NACK},
                        Case{"mem@0x50/clkt=1", I2C_CLOCK_TIMEOUT, I2C_CLOCK_TIMEOUT},
                        Case{"mem@0x50/short=1", I2C_DATA_LEFT, I2C_CLOCK_TIMEOUT}}) {
    ASSERT_TRUE(hwsim::test::set_i2c_devices(c.devices)) << c.devices;
    Wire.begin();
    char buf[2];
    Wire.requestFrom(EEPROM, 2);
    EXPECT_EQ(Wire.read(buf), hwbtest::kernel_path() ? c.kernel : c.registers) << c.devices;
  }
}

TEST(Devices, FlashAndConverterOnSpi) {
  ASSERT_TRUE(hwsim::test::set_spi_devices("flash@0/program=100;adc@1:5=777"));
  SPI.begin();
  EXPECT_EQ(spi_period(0, {0x9F, 0, 0, 0}), (Bytes{0, 0x20, 0x20, 0x14}));
  // Write enable needs its own select period before the program command.
  spi_period(0, {0x06});
  spi_period(0, {0x02, 0x00, 0x12, 0x34, 0xCA, 0xFE});
  while ((spi_period(0, {0x05, 0})[1] & 1) != 0) {
  }
  EXPECT_EQ(spi_period(0, {0x03, 0x00, 0x12, 0x34, 0, 0, 0}), (Bytes{0, 0, 0, 0, 0xCA, 0xFE, 0xFF}));
  // Start bit, then single-ended channel 5 (1 101); the ten-bit answer 777 is 0x309, so 3 and
  // 0x09.
  Bytes in = spi_period(1, {0x01, 0xD0, 0x00});
  EXPECT_EQ((in[1] & 3) << 8 | in[2], 777);
  SPI.end();
  ASSERT_TRUE(hwsim::test::set_spi_devices("loopback"));
}

}  // namespace
