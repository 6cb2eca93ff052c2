// SPDX-License-Identifier: MIT
// Register primitives, function select and the state start-up leaves behind,
// against the virtual board's model of the mapped blocks.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "gtest/gtest.h"
#include "hwbridge.h"
#include "hwsim/test_api.h"
#include "hwsim/virtual_board.h"

namespace {

using hwsim::test::Access;

constexpr unsigned GPFSEL0 = 0, GPFSEL1 = 1, GPFSEL2 = 2;  // register indexes
// A GPIO offset that the board does not model: plain memory in the mapped page.
constexpr unsigned SPARE = 0x100 / 4;

volatile unsigned int* reg(unsigned index) { return gpio.regs + index; }

TEST(Primitives, DoubledAndSingleAccesses) {
  volatile unsigned int* r = reg(SPARE);
  hwsim::test::reset_access_counts();
  bcm2835_peri_write(r, 0x12345678);
  EXPECT_EQ(bcm2835_peri_read(r), 0x12345678u);
  EXPECT_EQ(hwsim::test::accesses_at(r).writes, 2u);
  EXPECT_EQ(hwsim::test::accesses_at(r).reads, 2u);

  hwsim::test::reset_access_counts();
  bcm2835_peri_write_nb(r, 0x9abcdef0);
  EXPECT_EQ(bcm2835_peri_read_nb(r), 0x9abcdef0u);
  EXPECT_EQ(hwsim::test::accesses_at(r).writes, 1u);
  EXPECT_EQ(hwsim::test::accesses_at(r).reads, 1u);
}

TEST(Primitives, SetBitsChangesOnlyTheMaskedBits) {
  volatile unsigned int* r = reg(SPARE);
  bcm2835_peri_write_nb(r, 0xA5A5A578);
  std::vector<Access> seen = hwsim::test::accesses_during([r] { bcm2835_peri_set_bits(r, 0xFFFFFFFF, 0xF0); });
  EXPECT_EQ(bcm2835_peri_read_nb(r), 0xA5A5A5F8u);
  ASSERT_EQ(seen.size(), 4u);  // read, read, write, write
  EXPECT_FALSE(seen[0].write);
  EXPECT_FALSE(seen[1].write);
  EXPECT_TRUE(seen[2].write);
  EXPECT_TRUE(seen[3].write);
}

TEST(Primitives, SetBitsWithEmptyMaskWritesBackTheSecondRead) {
  volatile unsigned int* r = reg(SPARE);
  bcm2835_peri_write_nb(r, 0xCAFEF00D);
  std::vector<Access> seen = hwsim::test::accesses_during([r] { bcm2835_peri_set_bits(r, 0xFFFFFFFF, 0); });
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[2].value, seen[1].value);
  EXPECT_EQ(seen[3].value, seen[1].value);
  EXPECT_EQ(seen[3].value, 0xCAFEF00Du);
}

struct FselCase {
  unsigned char pin;
  unsigned char mode;
  unsigned reg;
  uint32_t field;  // the line's three bits
  uint32_t code;   // the code they must hold, in place
  friend void PrintTo(const FselCase& c, std::ostream* os) { *os << "gpio" << int{c.pin} << "_mode" << int{c.mode}; }
};

class Fsel : public testing::TestWithParam<FselCase> {};

TEST_P(Fsel, ChangesOnlyTheLinesField) {
  const FselCase& c = GetParam();
  for (uint32_t before : {0x00000000u, 0x3FFFFFFFu, 0x12492492u}) {
    bcm2835_peri_write_nb(reg(c.reg), before);
    bcm2835_gpio_fsel(c.pin, c.mode);
    uint32_t after = bcm2835_peri_read_nb(reg(c.reg));
    EXPECT_EQ(after & ~c.field, before & ~c.field);
    EXPECT_EQ(after & c.field, c.code);
    EXPECT_EQ(hwsim::test::line_function(c.pin), c.mode & 7u);
  }
  bcm2835_peri_write_nb(reg(c.reg), 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, Fsel,
                         testing::Values(FselCase{9, 1, GPFSEL0, 7u << 27, 1u << 27},
                                         FselCase{10, 1, GPFSEL1, 7u << 0, 1u << 0},
                                         FselCase{27, 4, GPFSEL2, 7u << 21, 4u << 21},
                                         // Only the low three bits of the mode count.
                                         FselCase{9, 9, GPFSEL0, 7u << 27, 1u << 27}));

// The page of the memory file that `addr` maps, from the kernel's own account.
long mapped_offset(const volatile void* addr) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  auto a = reinterpret_cast<uintptr_t>(addr);
  while (std::getline(maps, line)) {
    unsigned long long start = 0, end = 0, offset = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx %*s %llx", &start, &end, &offset) == 3 && a >= start && a < end) {
      return static_cast<long>(offset + (a - start));
    }
  }
  return -1;
}

TEST(Startup, LeavesEveryBlockMapped) {
  EXPECT_EQ(raspberryPinNumber(8), 27);  // revision 2
  EXPECT_EQ(bsc0.physAddr, bsc_rev2.physAddr);
  EXPECT_EQ(bsc0.map, nullptr);
  EXPECT_EQ(bsc_rev1.physAddr, 0x20205000u);
  EXPECT_EQ(bsc_rev2.physAddr, 0x20804000u);

  EXPECT_EQ(gpio.physAddr, 0x20200000u);
  EXPECT_GE(gpio.memFd, 0);
  EXPECT_EQ(gpio.map, static_cast<void*>(const_cast<unsigned int*>(gpio.regs)));
  EXPECT_EQ(mapped_offset(gpio.regs), 0x20200000);

  EXPECT_GE(Wire.devMemFd, 0);
  EXPECT_NE(Wire.devMemFd, gpio.memFd);
  EXPECT_EQ(Wire.byteWaitUs, 0);
  EXPECT_EQ(Wire.bytesToRead, 0);
  EXPECT_EQ(mapped_offset(bcm2835_bsc1), 0x20804000);

  // SPI0 sits on a page boundary (inside the heap block start-up took).
  EXPECT_NE(spi0, static_cast<volatile unsigned int*>(MAP_FAILED));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(spi0) % 4096, 0u);
  EXPECT_EQ(mapped_offset(spi0), 0x20204000);

  EXPECT_STREQ(Serial.portName, hwsim::uart_device());
  EXPECT_EQ(Serial.timeoutUs, 1000);
  EXPECT_EQ(Serial.portFd, 0);  // not opened by start-up
}

TEST(Mapping, FailedMmapKeepsTheDescriptorAndLeavesRegsAlone) {
  bcm2835_peripheral block = {0x20200001, 0, nullptr, nullptr};  // not page-aligned: mmap refuses
  EXPECT_EQ(WirePi::map_peripheral(&block), -1);
  EXPECT_GE(block.memFd, 0);
  EXPECT_EQ(block.map, MAP_FAILED);
  EXPECT_EQ(block.regs, nullptr);
  close(block.memFd);
}

TEST(Startup, MillisCountsFromWireConstruction) {
  int first = millis();
  EXPECT_GE(first, 0);
  usleep(20000);
  EXPECT_GE(millis(), first + 20);
}

TEST(Pins, NothingTouchesAnUnmappedGpioBlock) {
  bcm2835_peripheral saved = gpio;
  gpio.map = MAP_FAILED;
  gpio.regs = nullptr;
  int level = -1;
  std::vector<Access> seen = hwsim::test::accesses_during([&level] {
    pinMode(9, PINMODE_OUTPUT);
    digitalWrite(9, 1);
    level = digitalRead(9);
    bcm2835_gpio_fsel(22, 1);
  });
  gpio = saved;
  EXPECT_EQ(level, 0);
  EXPECT_TRUE(seen.empty());
}

// The descriptors the library holds (both of the memory device, the UART,
// a pin thread's value file) are closed on exec: a program that the caller
// starts must not inherit /dev/mem or the serial line.
int open_descriptor_of(const std::string& path) {
  for (int tries = 0; tries < 5000; ++tries) {
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      if (std::filesystem::read_symlink(fd.path(), ec) == path) return std::stoi(fd.path().filename().string());
    }
    usleep(2000);
  }
  return -1;
}

TEST(Descriptors, TheLibrarysOwnAreClosedOnExec) {
  Serial.begin(115200);
  attachInterrupt(
      2, +[] {}, DIGI_BOTH);
  const struct {
    const char* name;
    int fd;
  } held[] = {{"gpio.memFd", gpio.memFd},
              {"Wire.devMemFd", Wire.devMemFd},
              {"Serial.portFd", Serial.portFd},
              {"pin thread's value file", open_descriptor_of(std::string(hwsim::sysfs_gpio_dir()) + "/gpio18/value")}};
  for (const auto& d : held) {
    SCOPED_TRACE(d.name);
    ASSERT_GE(d.fd, 0);
    EXPECT_NE(fcntl(d.fd, F_GETFD) & FD_CLOEXEC, 0);
  }
  detachInterrupt(2);
  Serial.end();
}

}  // namespace
