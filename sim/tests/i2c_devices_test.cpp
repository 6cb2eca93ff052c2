// SPDX-License-Identifier: MIT
// The EEPROM and the temperature sensor as a master's transactions reach
// them: start, the bytes written, the bytes read.
#include "i2c/i2c_devices.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i2c/devices/eeprom.h"
#include "i2c/devices/tmp105.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A write transaction, ended by a stop unless a repeated start follows.
void write(hwsim::I2cDevice& d, const Bytes& bytes, bool stop = true) {
  d.start(false);
  for (uint8_t b : bytes) d.receive(b);
  if (stop) d.stop();
}

Bytes file_bytes(const std::string& path, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  Bytes bytes(size + 1);
  bytes.resize(f != nullptr ? std::fread(bytes.data(), 1, bytes.size(), f) : 0);
  if (f != nullptr) std::fclose(f);
  return bytes;
}

Bytes read(hwsim::I2cDevice& d, size_t n) {
  d.start(true);
  Bytes got;
  while (got.size() < n) got.push_back(d.send());
  return got;
}

TEST(Eeprom, PageWritesWrapInTheirPageAndReadsRunOnAcrossPages) {
  hwsim::EepromDevice ee;
  EXPECT_EQ(read(ee, 2), (Bytes{0xFF, 0xFF}));  // blank, from address 0
  write(ee, {0x00, 0x1E, 1, 2, 3, 4});          // 30, 31, then 0, 1 of page 0
  write(ee, {0x00, 0x00});
  EXPECT_EQ(read(ee, 4), (Bytes{3, 4, 0xFF, 0xFF}));
  write(ee, {0x00, 0x1E});
  EXPECT_EQ(read(ee, 4), (Bytes{1, 2, 0xFF, 0xFF}));  // 30, 31, then on into page 1
  write(ee, {0xFF, 0xFF, 9});                         // the top four address bits do not count: 0xFFF
  write(ee, {0x0F, 0xFF});
  EXPECT_EQ(read(ee, 3), (Bytes{9, 3, 4}));  // 0xFFF, then the memory wraps to 0
}

TEST(Eeprom, HalfAnAddressReadsElsewhereAndCellsAreBounded) {
  hwsim::EepromDevice ee;
  ASSERT_TRUE(ee.set(0x123, 0x5A));
  write(ee, {0x01, 0x23});
  write(ee, {0x07});  // half an address: reads go on from 0x700
  EXPECT_EQ(read(ee, 1), Bytes{0xFF});
  write(ee, {0x01, 0x23});
  EXPECT_EQ(read(ee, 1), Bytes{0x5A});
  EXPECT_FALSE(ee.set(4096, 0));
  EXPECT_FALSE(ee.set(0, 256));
}

TEST(Tmp105, RegistersBehindThePointer) {
  hwsim::Tmp105Device t;
  ASSERT_TRUE(t.set(0, 0x1910));  // 25.0625 degC
  write(t, {0x00});
  EXPECT_EQ(read(t, 4), (Bytes{0x19, 0x00, 0x19, 0x00}));  // 9 bits after reset: 25.0
  write(t, {0x02});
  EXPECT_EQ(read(t, 2), (Bytes{0x4B, 0x00}));
  write(t, {0x03});
  EXPECT_EQ(read(t, 2), (Bytes{0x50, 0x00}));
  write(t, {0x02, 0xE7, 0x0F});  // -25 degC; the low nibble never sticks
  write(t, {0x03, 0x12});        // one byte of two: no change
  write(t, {0x00, 0x7F, 0xFF});  // the temperature is read-only
  write(t, {0x06});              // only the pointer's two low bits count: T_low
  EXPECT_EQ(read(t, 2), (Bytes{0xE7, 0x00}));
  write(t, {0x03});
  EXPECT_EQ(read(t, 2), (Bytes{0x50, 0x00}));
  write(t, {0x01});
  EXPECT_EQ(read(t, 2), (Bytes{0x00, 0x00}));
}

TEST(Tmp105, ResolutionBitsChooseHowMuchOfTheTemperatureReads) {
  struct {
    uint8_t config;
    Bytes temperature;
  } const cases[] = {
      {0x00, {0xE6, 0x80}},  // 9 bits:  -25.5
      {0x20, {0xE6, 0xC0}},  // 10 bits: -25.25
      {0x40, {0xE6, 0xE0}},  // 11 bits: -25.125
      {0x60, {0xE6, 0xF0}},  // 12 bits: -25.0625
      {0x9F, {0xE6, 0x80}},  // other bits leave 9
  };
  for (const auto& c : cases) {
    hwsim::Tmp105Device t;
    ASSERT_TRUE(t.set(0, 0xE6F0));
    write(t, {0x01, c.config, 0x55});
    EXPECT_EQ(read(t, 2), (Bytes{c.config, c.config}));
    write(t, {0x00});
    EXPECT_EQ(read(t, 2), c.temperature) << int{c.config};
  }
}

TEST(I2cDeviceList, NewKindsParseWithTheirPairs) {
  hwsim::I2cBus bus;
  std::string why;
  ASSERT_TRUE(hwsim::parse_i2c_devices("eeprom@0x50/stretch=2:4095=7;tmp105@0x48:0=0x1900,1=0x60", bus, why)) << why;
  EXPECT_EQ(bus.at(0x50)->quirks.stretch, 2u);
  write(*bus.at(0x50), {0x0F, 0xFF});
  EXPECT_EQ(read(*bus.at(0x50), 1), Bytes{7});
  write(*bus.at(0x48), {0x01});
  EXPECT_EQ(read(*bus.at(0x48), 1), Bytes{0x60});

  struct {
    const char* list;
    const char* why;
  } const bad[] = {
      {"eeprom@0x50:4096=0", "'4096=0' is not address=byte (0 to 4095, 0 to 255)"},
      {"tmp105@0x48:1=256", "'1=256' is not register=word (0 to 3, 0 to 65535)"},
      {"tmp105@0x48:4=0", "'4=0' is not register=word"},
      {"eprom@0x50", "unknown device 'eprom' (adc, mem, eeprom or tmp105)"},
      {"tmp105@0x48:image=x", "takes no image"},
      {"eeprom@0x50:image=/nonexistent/ee.bin", "image '/nonexistent/ee.bin': No such file or directory"},
      {"mem@0x50:image=/dev/null,image=/dev/null", "'image=/dev/null': the device has an image already"},
  };
  for (const auto& c : bad) {
    EXPECT_FALSE(hwsim::parse_i2c_devices(c.list, bus, why)) << c.list;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

// Files of exactly the part's size back an EEPROM and a register file: read
// at start, what a write stored written at its stop (not before: a repeated
// start is no stop), pairs after the image at once.
TEST(I2cDeviceList, ImagesAreReadAndTakeWhatIsStored) {
  struct {
    const char* kind;
    size_t size;
    Bytes pointer;  // the address or pointer bytes of at
    size_t at;
  } const cases[] = {{"eeprom", 4096, {0x01, 0xA0}, 0x1A0}, {"mem", 256, {0xA0}, 0xA0}};
  for (const auto& c : cases) {
    std::string path = testing::TempDir() + c.kind + "-image.bin";
    Bytes image(c.size);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(image.data(), 1, image.size(), f), image.size());
    std::fclose(f);

    hwsim::I2cBus bus;
    std::string why;
    ASSERT_TRUE(hwsim::parse_i2c_devices(std::string(c.kind) + "@0x50:image=" + path + ",3=0x99", bus, why)) << why;
    hwsim::I2cDevice& d = *bus.at(0x50);
    write(d, c.pointer);
    EXPECT_EQ(read(d, 2), (Bytes{image[c.at], image[c.at + 1]})) << c.kind;
    Bytes stored = c.pointer;
    stored.insert(stored.end(), {0x11, 0x22});
    image[3] = 0x99;
    write(d, stored, false);
    write(d, c.pointer, false);
    EXPECT_EQ(read(d, 2), (Bytes{0x11, 0x22})) << c.kind;
    EXPECT_EQ(file_bytes(path, c.size), image) << c.kind << ": the file before the stop";
    d.stop();
    image[c.at] = 0x11;
    image[c.at + 1] = 0x22;
    EXPECT_EQ(file_bytes(path, c.size), image) << c.kind;

    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.size + 1)), 0);
    EXPECT_FALSE(hwsim::parse_i2c_devices(std::string(c.kind) + "@0x50:image=" + path, bus, why));
    EXPECT_NE(why.find("holds " + std::to_string(c.size + 1) + " bytes, not " + std::to_string(c.size)),
              std::string::npos)
        << why;
    std::remove(path.c_str());
  }
}

// The image is what the pairs change, wherever it stands among them: a pair
// before it is applied, not lost under the file's contents, and written through.
TEST(I2cDeviceList, PairsBeforeTheImageChangeItToo) {
  std::string path = testing::TempDir() + "pairs-image.bin";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  Bytes zeros(256);
  ASSERT_EQ(std::fwrite(zeros.data(), 1, zeros.size(), f), zeros.size());
  std::fclose(f);

  hwsim::I2cBus bus;
  std::string why;
  ASSERT_TRUE(hwsim::parse_i2c_devices("mem@0x50:3=0x99,image=" + path + ",4=0x98", bus, why)) << why;
  write(*bus.at(0x50), {0x03});
  EXPECT_EQ(read(*bus.at(0x50), 2), (Bytes{0x99, 0x98}));
  f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  Bytes after(256);
  EXPECT_EQ(std::fread(after.data(), 1, after.size(), f), after.size());
  std::fclose(f);
  EXPECT_EQ(after[3], 0x99);
  EXPECT_EQ(after[4], 0x98);
  std::remove(path.c_str());
}

}  // namespace
