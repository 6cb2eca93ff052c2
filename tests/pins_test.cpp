// SPDX-License-Identifier: MIT
// Digital pins by board pin number, and shifting on two of them, seen through
// the GPIO registers (or, on the kernel path, the GPIO character device's
// ioctls) and the board's event log. Each test runs on both paths.
#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "hwbridge.h"
#include "hwsim/test_api.h"
#include "hwsim/test_kernel.h"
#include "paths.h"

namespace {

using hwbtest::kernel_path;
using hwsim::test::Access;
using hwsim::test::NodeCall;

constexpr unsigned GPFSEL2 = 2, GPSET0 = 0x1C / 4, GPCLR0 = 0x28 / 4;

uintptr_t address(unsigned index) { return reinterpret_cast<uintptr_t>(gpio.regs + index); }

// Every line an input with its latch low; on the kernel path, which has no
// register to reach, the lines the tests drive held as outputs at low.
class PinsTest : public testing::Test {
 protected:
  void SetUp() override {
    if (kernel_path()) {
      for (int pin : {3, 4, 8, 9}) {
        pinMode(pin, PINMODE_OUTPUT);
        digitalWrite(pin, 0);
      }
      return;
    }
    for (unsigned i = 0; i < 6; ++i) bcm2835_peri_write_nb(gpio.regs + i, 0);
    bcm2835_peri_write_nb(gpio.regs + GPCLR0, 0xFFFFFFFF);
  }
};

#define REGISTER_PATH_ONLY() \
  if (kernel_path()) GTEST_SKIP() << "the register path's accesses"
#define KERNEL_PATH_ONLY() \
  if (!kernel_path()) GTEST_SKIP() << "the kernel path's ioctls"

TEST_F(PinsTest, OutputGoesThroughInputInTwoCycles) {
  REGISTER_PATH_ONLY();
  pinMode(8, PINMODE_OUTPUT);  // already an output below: still two writes, 000 then 001
  std::vector<Access> seen = hwsim::test::accesses_during([] { pinMode(8, PINMODE_OUTPUT); });
  ASSERT_EQ(seen.size(), 4u);
  for (const Access& a : seen) EXPECT_EQ(a.addr, address(GPFSEL2));
  EXPECT_FALSE(seen[0].write);
  EXPECT_EQ(seen[1].value, 0u);
  EXPECT_FALSE(seen[2].write);
  EXPECT_EQ(seen[3].value, 1u << 21);
}

TEST_F(PinsTest, InputClearsOnlyItsLine) {
  REGISTER_PATH_ONLY();
  bcm2835_peri_write_nb(gpio.regs + GPFSEL2, (1u << 21) | (1u << 3));  // lines 27 and 21 outputs
  pinMode(8, PINMODE_INPUT);
  EXPECT_EQ(bcm2835_peri_read_nb(gpio.regs + GPFSEL2), 1u << 3);
}

// Neither a register nor, on the kernel path, an ioctl.
TEST_F(PinsTest, UnsupportedPinsAndModesTouchNothing) {
  std::vector<NodeCall> calls = hwsim::test::node_calls_during([] {
    EXPECT_TRUE(hwsim::test::accesses_during([] {
                  for (int pin : {0, 1, 14, -1}) {
                    pinMode(pin, PINMODE_OUTPUT);
                    digitalWrite(pin, 1);
                    digitalRead(pin);
                  }
                  pinMode(9, static_cast<Pinmode>(2));
                  digitalWrite(9, 2);
                  digitalWrite(9, -1);
                }).empty());
  });
  EXPECT_TRUE(calls.empty()) << testing::PrintToString(calls);
  EXPECT_EQ(digitalRead(14), 0);
}

TEST_F(PinsTest, WriteThatDoesNothingStillWaits) {
  // Each write ends with a wait of at least 1 us from its own clock reading,
  // so the 1000 add up to at least 1 ms on the same clock, to the nanosecond.
  timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  for (int i = 0; i < 500; ++i) {
    digitalWrite(14, 1);
    digitalWrite(9, 2);
  }
  clock_gettime(CLOCK_MONOTONIC, &t1);
  int64_t ns = (static_cast<int64_t>(t1.tv_sec) - t0.tv_sec) * 1000000000 + (t1.tv_nsec - t0.tv_nsec);
  EXPECT_GE(ns, 1000 * 1000);  // 1000 x 1 us
}

TEST_F(PinsTest, WriteUsesTheSetAndClearRegistersOnly) {
  REGISTER_PATH_ONLY();
  std::vector<Access> high = hwsim::test::accesses_during([] { digitalWrite(9, 1); });
  ASSERT_EQ(high.size(), 1u);
  EXPECT_EQ(high[0].addr, address(GPSET0));
  EXPECT_EQ(high[0].value, 0x00400000u);
  std::vector<Access> low = hwsim::test::accesses_during([] { digitalWrite(9, 0); });
  ASSERT_EQ(low.size(), 1u);
  EXPECT_EQ(low[0].addr, address(GPCLR0));
  EXPECT_EQ(low[0].value, 0x00400000u);
}

// One ioctl on the line's request each, and no register.
TEST_F(PinsTest, WriteAndReadAreOneIoctlEach) {
  KERNEL_PATH_ONLY();
  const std::vector<NodeCall> write = {{"gpiochip0 line 22", "SET_VALUES"}};
  const std::vector<NodeCall> read = {{"gpiochip0 line 22", "GET_VALUES"}};
  for (int level : {1, 0}) {
    EXPECT_EQ(hwsim::test::node_calls_during(
                  [level] { EXPECT_TRUE(hwsim::test::accesses_during([level] { digitalWrite(9, level); }).empty()); }),
              write);
    EXPECT_EQ(hwsim::test::node_calls_during([level] { EXPECT_EQ(digitalRead(9), level); }), read);
  }
}

// The first pinMode requests the line; later ones change that request, so
// the line is never given back in between.
TEST_F(PinsTest, ModeRequestsTheLineOnceThenReconfiguresIt) {
  KERNEL_PATH_ONLY();
  hwsim::test::clear_events();
  EXPECT_EQ(hwsim::test::node_calls_during([] { pinMode(5, PINMODE_OUTPUT); }),
            (std::vector<NodeCall>{{"gpiochip0", "GET_LINEINFO"}, {"gpiochip0", "GET_LINE"}}));
  EXPECT_EQ(hwsim::test::node_calls_during([] { pinMode(5, PINMODE_INPUT); }),
            (std::vector<NodeCall>{{"gpiochip0 line 25", "SET_CONFIG"}}));
  std::vector<hwsim::TraceEvent> fsel = hwsim::test::events("fsel");
  ASSERT_EQ(fsel.size(), 2u);
  EXPECT_EQ(fsel[0].num("gpio"), 25);
  EXPECT_EQ(fsel[0].num("fn"), 1);
  EXPECT_EQ(fsel[1].num("fn"), 0);
}

// A level written to an input waits for the line to become an output, as
// the output latch keeps it.
TEST_F(PinsTest, AnOutputStartsAtTheLevelLastWritten) {
  digitalWrite(7, 1);
  EXPECT_EQ(hwsim::test::line_level(17), 0);
  pinMode(7, PINMODE_OUTPUT);
  EXPECT_EQ(hwsim::test::line_level(17), 1);
  digitalWrite(7, 0);
  pinMode(7, PINMODE_INPUT);
  pinMode(7, PINMODE_OUTPUT);
  EXPECT_EQ(hwsim::test::line_level(17), 0);
}

// An undriven input shows its pull; PINMODE_INPUT leaves the pull as it is.
TEST_F(PinsTest, PullModesSetTheLinesPull) {
  struct Case {
    Pinmode mode;
    const char* pull;
    int level;
  };
  for (const Case& c : {Case{PINMODE_INPUT_PULLUP, "up", 1}, Case{PINMODE_INPUT, "up", 1},
                        Case{PINMODE_INPUT_PULLDOWN, "down", 0}, Case{PINMODE_INPUT_NOPULL, "off", 0}}) {
    pinMode(6, c.mode);
    EXPECT_EQ(digitalRead(6), c.level) << c.pull;
    std::vector<hwsim::TraceEvent> pulls = hwsim::test::events("pull");
    ASSERT_FALSE(pulls.empty());
    EXPECT_EQ(pulls.back().num("gpio"), 4);
    EXPECT_EQ(pulls.back().str("pull"), c.pull);
  }
}

TEST_F(PinsTest, OutputLevelsReachTheLineAndTheLog) {
  pinMode(9, PINMODE_OUTPUT);
  hwsim::test::clear_events();
  digitalWrite(9, 1);
  EXPECT_EQ(hwsim::test::line_level(22), 1);
  EXPECT_EQ(digitalRead(9), 1);
  digitalWrite(9, 1);  // no change, no event
  digitalWrite(9, 0);
  EXPECT_EQ(digitalRead(9), 0);
  std::vector<hwsim::TraceEvent> levels = hwsim::test::events("level");
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[0].num("gpio"), 22);
  EXPECT_EQ(levels[0].num("v"), 1);
  EXPECT_EQ(levels[1].num("v"), 0);
}

TEST_F(PinsTest, ReadGivesTheInputLevel) {
  pinMode(2, PINMODE_INPUT);
  for (int level : {1, 0, 1}) {
    hwsim::test::set_input(18, level);
    EXPECT_EQ(digitalRead(2), level);
  }
  hwsim::test::set_input(18, 0);
}

// The data line's level at each rising edge of the clock line, from the event
// log: one character per clock pulse.
std::string sampled_bits(int data_line, int clock_line, int data) {
  std::string bits;
  for (const hwsim::TraceEvent& e : hwsim::test::events("level")) {
    if (e.num("gpio") == data_line) data = static_cast<int>(e.num("v"));
    if (e.num("gpio") == clock_line && e.num("v") == 1) bits += static_cast<char>('0' + data);
  }
  return bits;
}

struct ShiftCase {
  int order;
  uint8_t value;
  const char* levels;
  friend void PrintTo(const ShiftCase& c, std::ostream* os) { *os << "order" << c.order << "_" << int{c.value}; }
};

class ShiftOut : public PinsTest, public testing::WithParamInterface<ShiftCase> {};

TEST_P(ShiftOut, OneDataLevelPerClockPulse) {
  // Data on board pin 3 (BCM 23), clock on board pin 4 (BCM 24). Start the
  // data line at the opposite of the first bit so every level shows in the log.
  pinMode(3, PINMODE_OUTPUT);
  pinMode(4, PINMODE_OUTPUT);
  digitalWrite(3, GetParam().levels[0] == '1' ? 0 : 1);
  hwsim::test::clear_events();
  int data_before = hwsim::test::line_level(23);
  shiftOut(3, 4, static_cast<bcm2835SPIBitOrder>(GetParam().order), GetParam().value);
  EXPECT_EQ(sampled_bits(23, 24, data_before), GetParam().levels);
  EXPECT_EQ(hwsim::test::line_level(24), 0);
}

INSTANTIATE_TEST_SUITE_P(Orders, ShiftOut,
                         testing::Values(ShiftCase{BIT_ORDER_MSB_FIRST, 0xC4, "11000100"},
                                         ShiftCase{BIT_ORDER_LSB_FIRST, 0xC4, "00100011"},
                                         ShiftCase{BIT_ORDER_MSB_FIRST, 0x80, "10000000"},
                                         ShiftCase{2, 0xC4, "00100011"}));

struct ShiftInCase {
  int order;
  const char* levels;  // on the data line, one per clock pulse
  uint8_t value;
  friend void PrintTo(const ShiftInCase& c, std::ostream* os) { *os << "order" << c.order << "_" << c.levels; }
};

class ShiftIn : public PinsTest, public testing::WithParamInterface<ShiftInCase> {};

TEST_P(ShiftIn, SamplesWhileTheClockIsHigh) {
  // Data on board pin 3 (BCM 23), clock on board pin 4 (BCM 24). The data
  // line holds each level only while the clock is high.
  pinMode(4, PINMODE_OUTPUT);
  pinMode(3, PINMODE_INPUT);
  hwsim::test::clear_events();
  hwsim::test::drive_while_high(24, 23, GetParam().levels);
  uint8_t value = shiftIn(3, 4, static_cast<bcm2835SPIBitOrder>(GetParam().order));
  hwsim::test::drive_while_high(24, 23, "");
  EXPECT_EQ(value, GetParam().value);
  EXPECT_EQ(sampled_bits(-1, 24, 0).size(), 8u);  // eight clock pulses
  EXPECT_EQ(hwsim::test::line_level(24), 0);
}

INSTANTIATE_TEST_SUITE_P(Orders, ShiftIn,
                         testing::Values(ShiftInCase{BIT_ORDER_MSB_FIRST, "11000100", 0xC4},
                                         ShiftInCase{BIT_ORDER_LSB_FIRST, "11000100", 0x23},
                                         ShiftInCase{2, "11000100", 0x23},
                                         ShiftInCase{BIT_ORDER_MSB_FIRST, "11111111", 0xFF},
                                         ShiftInCase{BIT_ORDER_LSB_FIRST, "00000000", 0x00}));

}  // namespace
