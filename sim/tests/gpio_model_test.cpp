// SPDX-License-Identifier: MIT
// The GPIO block of the board model, driven through the bus as the library
// would drive it, on a mapping of the board's memory file made here.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "gtest/gtest.h"
#include "hwsim/bus.h"
#include "hwsim/test_api.h"
#include "hwsim/virtual_board.h"
#include "trace_fields.h"

namespace {

constexpr long GPIO_BASE = 0x20200000;
constexpr unsigned GPFSEL0 = 0x00 / 4, GPFSEL2 = 0x08 / 4, GPFSEL3 = 0x0C / 4, GPSET0 = 0x1C / 4, GPSET1 = 0x20 / 4,
                   GPCLR0 = 0x28 / 4, GPLEV0 = 0x34 / 4, GPLEV1 = 0x38 / 4;

// The block is mapped once, as the library maps it: the board keeps what it
// learnt about a mapping for good.
class GpioModel : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    hwsim::bring_up();
    fd_ = open(hwsim::memory_file(), O_RDWR);
    void* map = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, GPIO_BASE);
    regs_ = map == MAP_FAILED ? nullptr : static_cast<volatile unsigned int*>(map);
  }
  void SetUp() override {
    ASSERT_NE(regs_, nullptr);
    for (unsigned i = 0; i < 6; ++i) store(i, 0);
    store(GPCLR0, 0xFFFFFFFF);
    store(GPCLR0 + 1, 0xFFFFFFFF);
    hwsim::test::clear_events();
  }
  void store(unsigned index, uint32_t word) { hwsim::bus_store(regs_ + index, word); }
  uint32_t load(unsigned index) { return hwsim::bus_load(regs_ + index); }

  static inline int fd_ = -1;
  static inline volatile unsigned int* regs_ = nullptr;
};

TEST_F(GpioModel, LatchShowsOnlyOnceTheLineIsAnOutput) {
  store(GPSET0, 1u << 22);
  EXPECT_EQ(load(GPLEV0) & (1u << 22), 0u);
  EXPECT_TRUE(hwsim::test::events("level").empty());

  store(GPFSEL2, 1u << 6);  // line 22 output
  EXPECT_EQ(load(GPLEV0) & (1u << 22), 1u << 22);
  auto levels = hwsim::test::events("level");
  ASSERT_EQ(levels.size(), 1u);
  EXPECT_EQ(hwbtest::fields(levels[0], {"ev", "gpio", "v"}), R"({"ev":"level","gpio":22,"v":1})"_json);

  store(GPCLR0, 1u << 22);
  store(GPCLR0, 1u << 22);  // no change: not logged
  EXPECT_EQ(hwsim::test::events("level").size(), 2u);
  EXPECT_EQ(hwsim::test::line_level(22), 0);
}

TEST_F(GpioModel, InputsReadTheDrivenLevelOnBothBanks) {
  hwsim::test::set_input(4, 1);
  hwsim::test::set_input(40, 1);
  hwsim::test::set_input(40, 1);  // no change: not logged
  EXPECT_EQ(load(GPLEV0), 1u << 4);
  EXPECT_EQ(load(GPLEV1), 1u << (40 - 32));
  hwsim::test::set_input(4, 0);
  hwsim::test::set_input(40, 0);
  EXPECT_EQ(load(GPLEV0), 0u);
  EXPECT_TRUE(hwsim::test::events("level").empty());  // level is for outputs
  hwbtest::Json inputs = hwbtest::Json::array();
  for (const auto& e : hwsim::test::events("input")) inputs.push_back(hwbtest::fields(e, {"gpio", "v"}));
  EXPECT_EQ(inputs, R"([{"gpio":4,"v":1},{"gpio":40,"v":1},{"gpio":4,"v":0},{"gpio":40,"v":0}])"_json);
}

TEST_F(GpioModel, AnInputDrivenUnderAnOutputShowsWhenTheLineTurnsInput) {
  store(GPFSEL2, 1u << 6);  // line 22 output, latch 0
  hwsim::test::set_input(22, 1);
  EXPECT_EQ(hwsim::test::line_level(22), 0);
  EXPECT_TRUE(hwsim::test::events("input").empty());
  store(GPFSEL2, 0);
  EXPECT_EQ(hwsim::test::line_level(22), 1);
  auto inputs = hwsim::test::events("input");
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(hwbtest::fields(inputs[0], {"gpio", "v"}), R"({"gpio":22,"v":1})"_json);
  hwsim::test::set_input(22, 0);
}

TEST_F(GpioModel, FunctionWritesLogTheLinesWhoseCodeChanged) {
  store(GPFSEL0, (1u << 27) | (4u << 24));  // lines 9 and 8
  store(GPFSEL0, (1u << 27) | (4u << 24));  // the same: nothing
  store(GPFSEL3, 7u << 3);                  // line 31
  auto fsel = hwsim::test::events("fsel");
  ASSERT_EQ(fsel.size(), 3u);
  EXPECT_EQ(fsel[0].num("gpio"), 8);
  EXPECT_EQ(fsel[0].num("fn"), 4);
  EXPECT_EQ(fsel[1].num("gpio"), 9);
  EXPECT_EQ(fsel[1].num("fn"), 1);
  EXPECT_EQ(fsel[2].num("gpio"), 31);
  EXPECT_EQ(fsel[2].num("fn"), 7);
  EXPECT_EQ(hwsim::test::line_function(9), 1u);
}

TEST_F(GpioModel, RegistersLiveInTheMemoryFile) {
  store(GPFSEL2, 0x00200040);
  uint32_t word = 0;
  ASSERT_EQ(pread(fd_, &word, sizeof word, GPIO_BASE + GPFSEL2 * 4), 4);
  EXPECT_EQ(word, 0x00200040u);
  // Write-only and read-only registers.
  store(GPSET1, 1);
  EXPECT_EQ(load(GPSET0), 0u);
  EXPECT_EQ(load(GPSET1), 0u);
  store(GPLEV0, 0xFFFFFFFF);
  EXPECT_EQ(load(GPLEV0), 0u);
  // Offsets the block does not model are plain memory.
  store(0x100 / 4, 0xDEADBEEF);
  EXPECT_EQ(load(0x100 / 4), 0xDEADBEEFu);
}

TEST(Bus, AddressesOutsideTheMemoryFileArePlainMemory) {
  unsigned int word = 7;
  hwsim::bus_store(&word, 0x1234);
  EXPECT_EQ(word, 0x1234u);
  EXPECT_EQ(hwsim::bus_load(&word), 0x1234u);
  EXPECT_EQ(hwsim::test::accesses_at(&word).reads, 1u);
  EXPECT_EQ(hwsim::test::accesses_at(&word).writes, 1u);
}

}  // namespace
