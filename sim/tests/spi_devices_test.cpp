// SPDX-License-Identifier: MIT
// The flash and the converter as chip-select periods reach them, and the
// device list that puts them on the bus.
#include "spi/spi_devices.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "spi/devices/adc.h"
#include "spi/devices/flash.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One chip-select period.
Bytes period(hwsim::SpiDevice& d, const Bytes& out) {
  d.select();
  Bytes in;
  for (uint8_t b : out) in.push_back(d.exchange(b));
  d.deselect();
  return in;
}

uint8_t status(hwsim::SpiDevice& d) { return period(d, {0x05, 0})[1]; }

// Polls RDSR until WIP clears; how long that took.
std::chrono::microseconds wait_ready(hwsim::SpiDevice& d) {
  auto start = std::chrono::steady_clock::now();
  while ((status(d) & 1) != 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

TEST(Flash, IdentifiesAndReads) {
  hwsim::FlashDevice f;
  ASSERT_TRUE(f.set(0xFFFFF, 0x11));
  ASSERT_TRUE(f.set(0, 0x22));
  EXPECT_EQ(period(f, {0x9F, 0, 0, 0, 0}), (Bytes{0, 0x20, 0x20, 0x14, 0}));
  EXPECT_EQ(period(f, {0x03, 0x0F, 0xFF, 0xFF, 0, 0, 0}), (Bytes{0, 0, 0, 0, 0x11, 0x22, 0xFF}));
  EXPECT_EQ(period(f, {0x03, 0x1F, 0xFF, 0xFF, 0}), (Bytes{0, 0, 0, 0, 0x11}));  // above 1 MiB wraps
  EXPECT_EQ(period(f, {0x42, 0, 0}), (Bytes{0, 0, 0}));                          // unknown command
}

TEST(Flash, ProgramsAndErasesOnlyWhenWriteEnabledAndIsBusyMeanwhile) {
  hwsim::FlashDevice f;
  ASSERT_TRUE(f.option("program", 20000));
  ASSERT_TRUE(f.option("erase", 50000));
  period(f, {0x02, 0, 0x10, 0x00, 0x00});  // no WREN: nothing
  EXPECT_EQ(period(f, {0x03, 0, 0x10, 0x00, 0}), (Bytes{0, 0, 0, 0, 0xFF}));
  EXPECT_EQ(status(f), 0);

  period(f, {0x06});
  EXPECT_EQ(status(f), 0x02);
  period(f, {0x04});
  EXPECT_EQ(status(f), 0x00);
  period(f, {0x06});
  period(f, {0x02, 0, 0x10, 0xFE, 0xA1, 0xB2, 0xC3});  // 0x10FE, 0x10FF, then 0x1000
  EXPECT_EQ(status(f), 0x01);                          // busy, WEL cleared
  EXPECT_EQ(period(f, {0x9F, 0}), (Bytes{0, 0}));      // ignored while busy
  std::chrono::microseconds took = wait_ready(f);
  EXPECT_GE(took.count(), 10000);
  EXPECT_EQ(period(f, {0x03, 0, 0x10, 0x00, 0, 0}), (Bytes{0, 0, 0, 0, 0xC3, 0xFF}));
  EXPECT_EQ(period(f, {0x03, 0, 0x10, 0xFE, 0, 0, 0}), (Bytes{0, 0, 0, 0, 0xA1, 0xB2, 0xFF}));

  period(f, {0x06});
  period(f, {0x02, 0, 0x10, 0x00, 0x3C});  // programming only clears bits
  wait_ready(f);
  EXPECT_EQ(period(f, {0x03, 0, 0x10, 0x00, 0}), (Bytes{0, 0, 0, 0, 0x00}));

  ASSERT_TRUE(f.set(0x2000, 0x77));
  period(f, {0x06});
  period(f, {0x20, 0, 0x1A, 0xBC});  // the sector 0x1000 to 0x1FFF
  EXPECT_EQ(status(f), 0x01);
  took = wait_ready(f);
  EXPECT_GE(took.count(), 25000);
  EXPECT_EQ(period(f, {0x03, 0, 0x10, 0xFF, 0, 0}), (Bytes{0, 0, 0, 0, 0xFF, 0xFF}));
  EXPECT_EQ(period(f, {0x03, 0, 0x20, 0x00, 0}), (Bytes{0, 0, 0, 0, 0x77}));
  period(f, {0x06});
  period(f, {0x20, 0, 0x20});  // cut short before its address: nothing, WEL stays
  EXPECT_EQ(status(f), 0x02);
}

TEST(Flash, APageProgramLongerThanThePageKeepsItsLast256Bytes) {
  hwsim::FlashDevice f;
  Bytes out = {0x02, 0, 0x03, 0x80};
  for (unsigned i = 0; i < 300; ++i) out.push_back(static_cast<uint8_t>(i));
  period(f, {0x06});
  period(f, out);
  wait_ready(f);
  // Byte i went to offset (0x80 + i) % 256, the later over the earlier.
  Bytes page = period(f, {0x03, 0, 0x03, 0x00, 0, 0, 0});
  EXPECT_EQ(page, (Bytes{0, 0, 0, 0, 128, 129, 130}));
}

TEST(SpiAdc, ConvertsTheChannelTheConfigurationBitsChoose) {
  hwsim::SpiAdcDevice adc;
  for (unsigned ch = 0; ch < 8; ++ch) ASSERT_TRUE(adc.set(ch, 100 * ch + 3));
  struct {
    Bytes out;
    Bytes in;
  } const cases[] = {
      {{0x01, 0x80, 0x00}, {0, 0x00, 3}},                             // single-ended 0
      {{0x01, 0xF0, 0x00}, {0, 0x02, 0xBF}},                          // single-ended 7: 703
      {{0x01, 0x30, 0x00}, {0, 0x00, 100}},                           // differential CH3 - CH2
      {{0x01, 0x20, 0x00}, {0, 0x00, 0}},                             // CH2 - CH3 is negative
      {{0x00, 0x01, 0xD0, 0x00}, {0, 0, 0x01, 0xF7}},                 // zeros before the start bit: 503
      {{0x06, 0x00, 0x00}, {0, 0x00, 0x0E}},                          // start bit mid-byte: 3, then B1 B2
      {{0x01, 0xF0, 0x00, 0x00, 0x00}, {0, 0x02, 0xBF, 0xFA, 0x80}},  // then LSB first, then 0
  };
  for (const auto& c : cases) {
    Bytes in = period(adc, c.out);
    EXPECT_EQ(in, c.in);
  }
  EXPECT_FALSE(adc.set(8, 0));
  EXPECT_FALSE(adc.set(0, 1024));
}

TEST(SpiDeviceList, PutsDevicesBehindTheirChipSelects) {
  hwsim::SpiBus bus;
  std::string why;
  ASSERT_TRUE(hwsim::parse_spi_devices("", bus, why)) << why;
  for (const auto& d : bus) ASSERT_EQ(d, nullptr);
  ASSERT_TRUE(hwsim::parse_spi_devices("loopback", bus, why)) << why;
  for (const auto& d : bus) ASSERT_EQ(d, bus[0]);
  ASSERT_TRUE(hwsim::parse_spi_devices("adc@1:7=1023;flash@0/program=0/erase=0x10:0x10=0x5A", bus, why)) << why;
  EXPECT_EQ(period(*bus[0], {0x03, 0, 0, 0x10, 0}), (Bytes{0, 0, 0, 0, 0x5A}));
  EXPECT_EQ(period(*bus[1], {0x01, 0xF0, 0}), (Bytes{0, 0x03, 0xFF}));
  EXPECT_EQ(bus[2], nullptr);
  EXPECT_EQ(bus[3], nullptr);
  ASSERT_TRUE(hwsim::parse_spi_devices("flash@gpio25;adc@1;loopback@gpio0x8", bus, why)) << why;
  ASSERT_EQ(bus.by_line.size(), 2u);
  EXPECT_EQ(bus.by_line[0].line, 25u);
  EXPECT_EQ(period(*bus.by_line[0].device, {0x9F, 0, 0, 0}), (Bytes{0, 0x20, 0x20, 0x14}));
  EXPECT_EQ(bus.by_line[1].line, 8u);
  EXPECT_EQ(bus[0], nullptr);
  EXPECT_NE(bus[1], nullptr);
  ASSERT_TRUE(hwsim::parse_spi_devices("flash@2/id=0x20BA18", bus, why)) << why;
  EXPECT_EQ(period(*bus[2], {0x9F, 0, 0, 0}), (Bytes{0, 0x20, 0xBA, 0x18}));

  struct {
    const char* list;
    const char* why;
  } const bad[] = {
      {";", "'': unknown device '' (loopback, flash or adc)"},
      {"rom", "'rom': unknown device 'rom'"},
      {"flash@3", "'flash@3': chip select '3' is not 0, 1, 2 or gpio0 to gpio53"},
      {"flash@", "chip select '' is not 0, 1, 2"},
      {"flash@gpio54", "chip select 'gpio54' is not 0, 1, 2 or gpio0 to gpio53"},
      {"flash@gpio", "chip select 'gpio' is not"},
      {"flash@gpio5;adc@gpio5", "'adc@gpio5': a device already answers on gpio5"},
      {"flash@gpio8;adc@0", "'adc@0': chip select 0 is gpio8, where a device already answers"},
      {"flash@1;adc@gpio7", "'adc@gpio7': gpio7 is chip select 1, where a device already answers"},
      {"flash@gpio9;adc", "'adc': a device on every chip select must be the only one"},
      {"flash;adc@1", "'flash': a device on every chip select must be the only one"},
      {"flash@0;adc@0", "'adc@0': a device already answers on chip select 0"},
      {"flash/busy", "unknown option 'busy' (held, program=US, erase=US up to 10000000, id=0xMMTTCC)"},
      {"flash/id=0x1000000", "unknown option 'id=0x1000000'"},
      {"flash/erase=10000001", "unknown option 'erase=10000001'"},
      {"adc/program=1", "unknown option 'program=1' (held)"},
      {"flash:0x100000=0", "'0x100000=0' is not address=byte (0 to 1048575, 0 to 255)"},
      {"adc:0=1024", "'0=1024' is not channel=sample (0 to 7, 0 to 1023)"},
      {"loopback:0=0", "'0=0' is not none"},
      {"loopback:image=x", "'loopback:image=x': takes no image"},
      {"flash:image=/nonexistent/flash.bin", "image '/nonexistent/flash.bin': No such file or directory"},
  };
  for (const auto& c : bad) {
    EXPECT_FALSE(hwsim::parse_spi_devices(c.list, bus, why)) << c.list;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.list << ": " << why;
    EXPECT_NE(why.find("kind[@cs|@gpioN]"), std::string::npos) << why;
  }
  EXPECT_NE(bus[2], nullptr);  // left alone
}

// A chip select that is not wired: one period from the first byte on, so a
// READ runs on across transfers; with the chip select wired each transfer
// is a command of its own.
TEST(SpiDeviceList, AHeldChipSelectMakesOnePeriodOfTheWholeRun) {
  struct {
    const char* list;
    Bytes last;
  } const cases[] = {{"flash/held:0x10=0x5A,0x11=0x5B", {0x5A, 0x5B}}, {"flash:0x10=0x5A,0x11=0x5B", {0, 0}}};
  for (const auto& c : cases) {
    hwsim::SpiBus bus;
    std::string why;
    ASSERT_TRUE(hwsim::parse_spi_devices(c.list, bus, why)) << why;
    EXPECT_EQ(period(*bus[0], {0x03, 0, 0}), (Bytes{0, 0, 0})) << c.list;
    EXPECT_EQ(period(*bus[0], {0x10}), (Bytes{0})) << c.list;
    EXPECT_EQ(period(*bus[0], {0, 0}), c.last) << c.list;
  }
}

// An image file of exactly the flash's size backs its cells: read at start,
// every programmed page and erased sector written through.
TEST(SpiDeviceList, AFlashImageIsReadAndTakesWhatIsProgrammed) {
  std::string path = testing::TempDir() + "flash-image.bin";
  Bytes image(hwsim::FlashDevice::SIZE);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(image.data(), 1, image.size(), f), image.size());
  std::fclose(f);

  hwsim::SpiBus bus;
  std::string why;
  ASSERT_TRUE(hwsim::parse_spi_devices("flash/program=0/erase=0:image=" + path, bus, why)) << why;
  hwsim::SpiDevice& flash = *bus[0];
  EXPECT_EQ(period(flash, {0x03, 0x01, 0x23, 0x45, 0, 0}), (Bytes{0, 0, 0, 0, image[0x12345], image[0x12346]}));
  period(flash, {0x06});
  period(flash, {0x20, 0x00, 0x20, 0x00});  // sector 0x2000
  period(flash, {0x06});
  period(flash, {0x02, 0x00, 0x20, 0x10, 0xA5});
  image[0x2010] = 0xA5;
  std::fill(image.begin() + 0x2000, image.begin() + 0x2010, 0xFF);
  std::fill(image.begin() + 0x2011, image.begin() + 0x3000, 0xFF);

  f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  Bytes after(image.size() + 1);
  EXPECT_EQ(std::fread(after.data(), 1, after.size(), f), image.size());
  std::fclose(f);
  after.pop_back();
  EXPECT_EQ(after, image);

  // One byte short is not the flash's image.
  ASSERT_EQ(truncate(path.c_str(), hwsim::FlashDevice::SIZE - 1), 0);
  EXPECT_FALSE(hwsim::parse_spi_devices("flash:image=" + path, bus, why));
  EXPECT_NE(why.find("holds 1048575 bytes, not 1048576"), std::string::npos) << why;
  std::remove(path.c_str());
}

}  // namespace
