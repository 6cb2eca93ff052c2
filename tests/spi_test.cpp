// SPDX-License-Identifier: MIT
// SPIPi against the virtual board's SPI0 model: the register sequences (which
// primitive at each step), the field changes of CS, the byte exchanges and
// their trace, and the bounded waits on a controller that never answers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "child.h"
#include "hwbridge.h"
#include "hwsim/test_api.h"
#include "hwsim/test_spi.h"
#include "sanitizer.h"
#include "trace_fields.h"
#include "trace_file.h"

namespace {

using hwbtest::Json;
using hwsim::test::Access;

// SPI0 registers by byte offset, and the CS bits the tests look at.
constexpr uint32_t CS = 0x00;
constexpr uint32_t FIFO = 0x04;
constexpr uint32_t CLK = 0x08;
constexpr uint32_t CS_CLEAR = 0x30;
constexpr uint32_t CS_TA = 0x80;
constexpr uint32_t CS_STATUS = 0x001F0000;  // DONE, RXD, TXD, RXR, RXF

// Pauses before a wait gives up (docs/spi.md).
constexpr unsigned WAIT_PAUSES = 100000;

volatile unsigned int* reg(uint32_t offset) { return spi0 + offset / 4; }

// The settings held in CS, without the status flags.
uint32_t cs_settings() { return bcm2835_peri_read_nb(reg(CS)) & ~CS_STATUS; }

// The SPI0 accesses as runs: r/w a read/write of CS, T/R a write/read of
// FIFO, c/C a read/write of CLK; "r2 w2 T r3" is two reads of CS, two writes,
// one FIFO write, three reads. Neighbouring steps on the same register merge
// into one run.
std::string shape(const std::vector<Access>& seen) {
  std::string out;
  char last = 0;
  unsigned run = 0;
  auto flush = [&] {
    if (run == 0) return;
    if (!out.empty()) out += ' ';
    out += last;
    if (run > 1) out += std::to_string(run);
  };
  for (const Access& a : seen) {
    char c;
    if (a.addr == reinterpret_cast<uintptr_t>(reg(CS))) {
      c = a.write ? 'w' : 'r';
    } else if (a.addr == reinterpret_cast<uintptr_t>(reg(FIFO))) {
      c = a.write ? 'T' : 'R';
    } else if (a.addr == reinterpret_cast<uintptr_t>(reg(CLK))) {
      c = a.write ? 'C' : 'c';
    } else {
      continue;  // GPIO
    }
    if (c != last) {
      flush();
      last = c;
      run = 0;
    }
    ++run;
  }
  flush();
  return out;
}

std::vector<uint32_t> writes_to(const std::vector<Access>& seen, uint32_t offset) {
  std::vector<uint32_t> words;
  for (const Access& a : seen) {
    if (a.write && a.addr == reinterpret_cast<uintptr_t>(reg(offset))) words.push_back(a.value);
  }
  return words;
}

std::vector<hwsim::TraceEvent> spi_events() { return hwsim::test::events("spi"); }

// The bytes of an exchange: out and in.
Json exchanged(const hwsim::TraceEvent& e) { return hwbtest::fields(e, {"out", "in"}); }

class SpiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hwsim::test::spi_stall(false);
    hwsim::test::spi_answer_with({});
    SPI.begin();
    hwsim::test::clear_events();
    hwsim::test::reset_access_counts();
  }
  void TearDown() override {
    hwsim::test::spi_stall(false);
    hwsim::test::spi_answer_with({});
  }
};

// ---------------------------------------------------------------------------
// begin, end and the setters

TEST_F(SpiTest, BeginGivesPinsToControllerAndResetsWhatWasSetBefore) {
  SPI.end();
  SPI.setDataMode(3);
  SPI.chipSelect(1);
  SPI.setChipSelectPolarity(1, 1);
  SPI.setClockDivider(1234);
  hwsim::test::clear_events();

  std::vector<Access> seen = hwsim::test::accesses_during([] { SPI.begin(); });

  std::vector<long long> lines;
  for (const auto& e : hwsim::test::events("fsel")) {
    EXPECT_EQ(e.num("fn"), 4) << e;
    lines.push_back(e.num("gpio"));
  }
  EXPECT_THAT(lines, ::testing::ElementsAre(7, 8, 9, 10, 11));
  // CS <- 0 doubled, then 0x30 once; CLK untouched.
  EXPECT_EQ(shape(seen), "w3");
  EXPECT_THAT(writes_to(seen, CS), ::testing::ElementsAre(0u, 0u, CS_CLEAR));
  EXPECT_EQ(cs_settings(), 0u);  // mode 0, chip select 0, all active low, TA clear
  EXPECT_EQ(bcm2835_peri_read_nb(reg(CLK)), 1234u);
}

TEST_F(SpiTest, EndGivesPinsBackAndLeavesTheControllerAlone) {
  SPI.setDataMode(2);
  SPI.chipSelect(1);
  uint32_t before = cs_settings();
  hwsim::test::clear_events();

  std::vector<Access> seen = hwsim::test::accesses_during([] { SPI.end(); });

  EXPECT_EQ(shape(seen), "");
  EXPECT_EQ(cs_settings(), before);
  std::vector<long long> lines;
  for (const auto& e : hwsim::test::events("fsel")) {
    EXPECT_EQ(e.num("fn"), 0) << e;
    lines.push_back(e.num("gpio"));
  }
  EXPECT_THAT(lines, ::testing::ElementsAre(7, 8, 9, 10, 11));
}

struct FieldCase {
  const char* what;
  uint32_t before;
  std::function<void()> change;
  uint32_t after;
};

// Each setter is one read-modify-write of CS that keeps the other fields.
TEST_F(SpiTest, SettersChangeOnlyTheirFieldOfCs) {
  const FieldCase cases[] = {
      {"mode 0", 0x00E0000F, [] { SPI.setDataMode(0); }, 0x00E00003},
      {"mode 1", 0x00000000, [] { SPI.setDataMode(1); }, 0x00000004},
      {"mode 2", 0x00000000, [] { SPI.setDataMode(2); }, 0x00000008},
      {"mode 3", 0x00E00003, [] { SPI.setDataMode(3); }, 0x00E0000F},
      {"mode 5 as 1", 0x00E0000B, [] { SPI.setDataMode(5); }, 0x00E00007},
      {"chip select 0", 0x00E0000F, [] { SPI.chipSelect(0); }, 0x00E0000C},
      {"chip select 2", 0x00E0000C, [] { SPI.chipSelect(2); }, 0x00E0000E},
      {"chip select 6 as 2", 0x00E0000D, [] { SPI.chipSelect(6); }, 0x00E0000E},
      {"polarity 1 high", 0x00000000, [] { SPI.setChipSelectPolarity(1, 1); }, 0x00400000},
      {"polarity 2 low", 0x00E0000F, [] { SPI.setChipSelectPolarity(2, 0); }, 0x0060000F},
      {"polarity 0 level 2 is low", 0x00E0000F, [] { SPI.setChipSelectPolarity(0, 2); }, 0x00C0000F},
      {"polarity 0 level 3 is high", 0x00000000, [] { SPI.setChipSelectPolarity(0, 3); }, 0x00200000},
      // The bit position wraps as an 8-bit value: 235 + 21 is bit 0.
      {"polarity of chip select 235", 0x00000000, [] { SPI.setChipSelectPolarity(235, 1); }, 0x00000001},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.what);
    bcm2835_peri_write_nb(reg(CS), c.before);
    std::vector<Access> seen = hwsim::test::accesses_during(c.change);
    EXPECT_EQ(shape(seen), "r2 w2");
    EXPECT_EQ(cs_settings(), c.after);
  }
}

TEST_F(SpiTest, PolarityOfChipSelects11To234ChangesNothing) {
  constexpr uint32_t busy = 0x03E0FF4F;  // every bit a write keeps, but TA
  for (unsigned cs = 11; cs <= 234; ++cs) {
    for (unsigned char level : {0, 1}) {
      bcm2835_peri_write_nb(reg(CS), level == 0 ? busy : 0);
      hwsim::test::reset_access_counts();
      SPI.setChipSelectPolarity(static_cast<unsigned char>(cs), level);
      ASSERT_EQ(cs_settings(), level == 0 ? busy : 0u) << "chip select " << cs << " level " << int(level);
      ASSERT_EQ(hwsim::test::accesses_at(reg(CS)).writes, 0u) << "chip select " << cs;
    }
  }
}

TEST_F(SpiTest, ClockDividerIsWrittenTwiceUnchangedAndBitOrderTouchesNothing) {
  for (unsigned short divider : {0, 2, 4096, 65535}) {
    std::vector<Access> seen = hwsim::test::accesses_during([divider] { SPI.setClockDivider(divider); });
    EXPECT_EQ(shape(seen), "C2");
    EXPECT_THAT(writes_to(seen, CLK), ::testing::ElementsAre(divider, divider));
    EXPECT_EQ(bcm2835_peri_read_nb(reg(CLK)), divider);
  }
  for (unsigned char order : {0, 1, 255}) {
    EXPECT_EQ(shape(hwsim::test::accesses_during([order] { SPI.setBitOrder(order); })), "") << int(order);
  }
}

// The smallest even divider of the 250 MHz core clock that gives no more
// than the asked-for clock; the bit order changes nothing, the mode goes to
// CPOL and CPHA.
TEST_F(SpiTest, BeginTransactionSetsTheClockNoFasterThanAskedAndTheMode) {
  struct {
    uint32_t hz;
    uint32_t clk;
  } const cases[] = {{1000000, 250}, {4000000, 64}, {20000000, 14}, {125000000, 2}, {UINT32_MAX, 2},
                     {3815, 65532},  {3814, 0},     {0, 0},         {1, 0}};
  for (const auto& c : cases) {
    SPI.setClockDivider(1234);
    SPI.beginTransaction(SPISettings(c.hz, MSBFIRST, SPI_MODE0));
    EXPECT_EQ(bcm2835_peri_read_nb(reg(CLK)), c.clk) << c.hz << " Hz";
  }
  for (uint8_t mode : {SPI_MODE0, SPI_MODE1, SPI_MODE2, SPI_MODE3}) {
    for (bcm2835SPIBitOrder order : {MSBFIRST, LSBFIRST}) {
      SPI.beginTransaction(SPISettings(1000000, order, mode));
      EXPECT_EQ(cs_settings(), uint32_t{mode} << 2) << int(mode) << " " << order;
    }
  }
  SPI.endTransaction();
  EXPECT_EQ(cs_settings(), uint32_t{SPI_MODE3} << 2);
  SPI.beginTransaction(SPISettings());
  EXPECT_EQ(bcm2835_peri_read_nb(reg(CLK)), 64u);  // 4 MHz: 62.5 goes up to 64
  EXPECT_EQ(cs_settings(), 0u);
}

// ---------------------------------------------------------------------------
// transfer

// CLEAR, TA, TXD wait (doubled reads), FIFO write, DONE wait (single reads:
// the model finishes the byte on the third), FIFO read, TA cleared.
TEST_F(SpiTest, TransferUsesTheRightPrimitiveAtEachStep) {
  static_assert(hwsim::test::SPI_EXCHANGE_POLLS == 3, "the expected DONE wait below");
  unsigned char got = 0;
  std::vector<Access> seen = hwsim::test::accesses_during([&] { got = SPI.transfer(0x5A); });

  EXPECT_EQ(shape(seen), "r2 w2 r2 w2 r2 T r3 R r2 w2");
  std::vector<uint32_t> cs = writes_to(seen, CS);
  ASSERT_EQ(cs.size(), 6u);
  EXPECT_EQ(cs[0] & (CS_CLEAR | CS_TA), CS_CLEAR);
  EXPECT_EQ(cs[2] & CS_TA, CS_TA);
  EXPECT_EQ(cs[4] & CS_TA, 0u);
  EXPECT_THAT(writes_to(seen, FIFO), ::testing::ElementsAre(0x5Au));
  EXPECT_EQ(got, 0x5A);
  EXPECT_EQ(cs_settings() & CS_TA, 0u);
}

TEST_F(SpiTest, TransferReturnsTheAnswerAsAnUnsignedByte) {
  for (int answer : {0x00, 0x01, 0x7F, 0x80, 0xA5, 0xFF}) {
    hwsim::test::spi_answer_with({static_cast<uint8_t>(answer)});
    int got = SPI.transfer(0x3C);
    EXPECT_EQ(got, answer);
  }
}

// One event per chip-select-active period, with the settings it ran under.
TEST_F(SpiTest, EachCallIsOneTracedPeriod) {
  SPI.setDataMode(3);
  SPI.chipSelect(1);
  SPI.setChipSelectPolarity(1, 1);
  hwsim::test::spi_answer_with({0x12, 0x34, 0x56, 0x78});
  SPI.transfer(0xAB);
  char out[] = {1, 2, 3};
  char in[3] = {};
  SPI.transfernb(out, in, 3);

  auto events = spi_events();
  ASSERT_EQ(events.size(), 2u);
  for (const auto& e : events) {
    EXPECT_EQ(e.num("cs"), 1) << e;
    EXPECT_EQ(e.num("mode"), 3) << e;
    EXPECT_EQ(e.num("pol"), 1) << e;
  }
  EXPECT_EQ(exchanged(events[0]), R"({"out":[171],"in":[18]})"_json);
  EXPECT_EQ(exchanged(events[1]), R"({"out":[1,2,3],"in":[52,86,120]})"_json);
}

// ---------------------------------------------------------------------------
// transfernb

// Per byte: TXD wait (doubled), FIFO write, RXD wait (doubled: the byte
// arrives on the third read, seen by the second test), FIFO read; then one
// DONE wait (single read) before TA is cleared. A byte goes into the FIFO only
// once the answer to the one before has been taken out.
TEST_F(SpiTest, TransfernbMovesOneByteAtATimeWithTheRightPrimitives) {
  static_assert(hwsim::test::SPI_EXCHANGE_POLLS == 3, "the expected RXD waits below");
  hwsim::test::spi_answer_with({0xA0, 0x0B, 0xFE});
  char tbuf[] = {0x01, static_cast<char>(0x80), static_cast<char>(0xFF)};
  char rbuf[3] = {};

  std::vector<Access> seen = hwsim::test::accesses_during([&] { SPI.transfernb(tbuf, rbuf, 3); });

  EXPECT_EQ(shape(seen), "r2 w2 r2 w2 r2 T r4 R r2 T r4 R r2 T r4 R r3 w2");
  // Bytes go out as 0 to 255, never sign-extended.
  EXPECT_THAT(writes_to(seen, FIFO), ::testing::ElementsAre(0x01u, 0x80u, 0xFFu));
  EXPECT_THAT(rbuf, ::testing::ElementsAre(static_cast<char>(0xA0), 0x0B, static_cast<char>(0xFE)));
  EXPECT_EQ(cs_settings() & CS_TA, 0u);
}

TEST_F(SpiTest, TransfernbWithOneBufferReplacesEachByteWithItsAnswer) {
  hwsim::test::spi_answer_with({0x10, 0x20, 0xC0, 0x40});
  char buf[] = {0x01, static_cast<char>(0x80), static_cast<char>(0xFF), 0x42};

  SPI.transfernb(buf, buf, 4);

  EXPECT_THAT(buf, ::testing::ElementsAre(0x10, 0x20, static_cast<char>(0xC0), 0x40));
  auto events = spi_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(exchanged(events[0]), R"({"out":[1,128,255,66],"in":[16,32,192,64]})"_json);
}

TEST_F(SpiTest, TransferOfABufferReplacesItsBytesInOnePeriod) {
  hwsim::test::spi_answer_with({0x10, 0xC0, 0x40});
  uint8_t buf[] = {0x01, 0x80, 0xFF};

  SPI.transfer(buf, sizeof buf);

  EXPECT_THAT(buf, ::testing::ElementsAre(0x10, 0xC0, 0x40));
  auto events = spi_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(exchanged(events[0]), R"({"out":[1,128,255],"in":[16,192,64]})"_json);
}

TEST_F(SpiTest, TransfernbOfNoBytesStillRunsThePeriod) {
  std::vector<Access> seen = hwsim::test::accesses_during([] { SPI.transfernb(nullptr, nullptr, 0); });

  // CLEAR, TA, one DONE read merged with the read of the TA clear, TA cleared.
  EXPECT_EQ(shape(seen), "r2 w2 r2 w2 r3 w2");
  auto events = spi_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(exchanged(events[0]), R"({"out":[],"in":[]})"_json);
}

// ---------------------------------------------------------------------------
// The pins: the devices hang on BCM 7 to 11 (CE1, CE0, MISO, MOSI, SCLK)

constexpr int FSEL_INPUT = 0, FSEL_OUTPUT = 1, FSEL_ALT1 = 5;

// With a data line or the device's chip select off SPI0 (before begin, after
// end, or a line taken for something else) MISO reads 0 and the device sees
// nothing: the WREN sent then is not there afterwards.
TEST_F(SpiTest, OffItsPinsTheControllerReachesNoDevice) {
  const struct {
    const char* what;
    std::function<void()> pins;
  } cases[] = {
      {"after end", [] { SPI.end(); }},
      {"SCLK an input", [] { bcm2835_gpio_fsel(11, FSEL_INPUT); }},
      {"MOSI an output", [] { bcm2835_gpio_fsel(10, FSEL_OUTPUT); }},
      {"MISO in another function", [] { bcm2835_gpio_fsel(9, FSEL_ALT1); }},
      {"CE0 an input", [] { bcm2835_gpio_fsel(8, FSEL_INPUT); }},
  };
  ASSERT_TRUE(hwsim::test::set_spi_devices("flash@0"));
  auto wren = [] {
    char b = 0x06;
    SPI.transfernb(&b, &b, 1);
  };
  auto status = [] {
    char b[2] = {0x05, 0};
    SPI.transfernb(b, b, 2);
    return b[1];
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.pins();
    wren();
    hwsim::test::clear_events();
    char id[4] = {static_cast<char>(0x9F), 1, 2, 3};
    SPI.transfernb(id, id, 4);
    EXPECT_THAT(id, ::testing::ElementsAre(0, 0, 0, 0));
    auto events = spi_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(exchanged(events[0]), R"({"out":[159,1,2,3],"in":[0,0,0,0]})"_json);
    SPI.begin();
    EXPECT_EQ(status(), 0) << "WEL: the flash took the WREN";
  }
  // begin brings the bus back.
  wren();
  EXPECT_EQ(status(), 0x02);
  ASSERT_TRUE(hwsim::test::set_spi_devices("loopback"));
}

// A device with no chip-select line of its own (one on every chip select,
// one whose select is not wired) answers whatever CE0 and CE1 carry; its
// data lines still count.
TEST_F(SpiTest, ADeviceWithoutItsOwnSelectLineIgnoresTheChipSelectPins) {
  const struct {
    const char* devices;
    std::vector<int> answer;  // to 9F 20 20 14
  } cases[] = {{"loopback", {0x9F, 0x20, 0x20, 0x14}}, {"flash@0/held", {0x00, 0x20, 0x20, 0x14}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.devices);
    ASSERT_TRUE(hwsim::test::set_spi_devices(c.devices));
    bcm2835_gpio_fsel(7, FSEL_INPUT);
    bcm2835_gpio_fsel(8, FSEL_INPUT);
    unsigned char bytes[4] = {0x9F, 0x20, 0x20, 0x14};
    SPI.transfernb(reinterpret_cast<char*>(bytes), reinterpret_cast<char*>(bytes), 4);
    EXPECT_THAT(bytes, ::testing::ElementsAreArray(c.answer));
  }
  ASSERT_TRUE(hwsim::test::set_spi_devices("loopback"));
}

// ---------------------------------------------------------------------------
// A controller that never answers (an SPI0 block with nothing behind it)

// The first wait runs out after its bound; the rest of the call tests each
// flag once and goes on, so the call ends with TA clear after one bound.
// The next call waits afresh.
TEST_F(SpiTest, WaitsOnAStalledControllerAreBoundedAndTheCallStillEnds) {
  const std::string gave_up = "r" + std::to_string(2 * (WAIT_PAUSES + 1));
  hwsim::test::spi_stall(true);

  unsigned char got = 0xEE;
  auto started = std::chrono::steady_clock::now();
  std::vector<Access> seen = hwsim::test::accesses_during([&] { got = SPI.transfer(0x77); });
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));  // 10 us between tests
  EXPECT_EQ(shape(seen), "r2 w2 r2 w2 " + gave_up + " T r R r2 w2");
  EXPECT_EQ(got, 0);  // the FIFO of a stalled controller reads 0
  EXPECT_EQ(cs_settings() & CS_TA, 0u);

  char tbuf[] = {1, 2, 3};
  char rbuf[] = {9, 9, 9};
  seen = hwsim::test::accesses_during([&] { SPI.transfernb(tbuf, rbuf, 3); });
  EXPECT_EQ(shape(seen), "r2 w2 r2 w2 " + gave_up + " T r2 R r2 T r2 R r2 T r2 R r3 w2");
  EXPECT_THAT(rbuf, ::testing::ElementsAre(0, 0, 0));
  EXPECT_EQ(cs_settings() & CS_TA, 0u);
  EXPECT_EQ(spi_events().size(), 2u);

  hwsim::test::spi_stall(false);
  seen = hwsim::test::accesses_during([&] { got = SPI.transfer(0x77); });
  EXPECT_EQ(shape(seen), "r2 w2 r2 w2 r2 T r3 R r2 w2");
  EXPECT_EQ(got, 0x77);
}

// A transfer given up on is said once on standard error, in a process of its
// own so that no earlier give-up has said it, and traced each time; what it
// returns stays what the FIFO held.
TEST(SpiReport, AGiveUpIsSaidOnceAndTracedEachTime) {
  std::string trace = hwbtest::temp_path("spi.trace");
  hwbtest::ChildResult r = hwbtest::run_child(STALLED_SPI_CHILD_PATH, {{"HWBRIDGE_SIM_TRACE", trace}}, {"2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0\n0\n");
  EXPECT_EQ(r.err,
            "SPIPi: SPI0 did not answer for a second; the transfer was given up and returns what the FIFO held\n");
  EXPECT_EQ(hwbtest::read_trace(trace, "spi_gave_up").size(), 2u);
}

// On the 32-bit board a heap block above 0x80000000 carries a mapping whose
// address reads as a negative number, which is no failure: start-up goes on
// and SPI0 works through it. (On a 64-bit machine no user address reads as
// negative; the case is sharp under qemu-arm.)
TEST(SpiMapping, ABlockHighInTheAddressSpaceStillCarriesSpi0) {
  if (hwbtest::under_address_sanitizer) GTEST_SKIP() << "AddressSanitizer's shadow memory holds the high address";
  hwbtest::ChildResult r = hwbtest::run_child(SPI_CHILD_PATH);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "spi0=0x90001000 echo=0xa5\n");
}

// Chip selects the program drives itself: each flash sees one period from
// its line's fall to its rise, however many transfers come in between, and
// only then. Board pin 10 as a GPIO output no longer carries the
// controller's CE0, so its flash stays out of pin 5's periods (an ORed ID
// would show it); in its SPI function it carries CE0 to the same flash.
TEST(SpiOwnSelect, AFlashOnAGpioLineSeesOnePeriodFromFallToRise) {
  std::string image = hwbtest::temp_path("pin5-flash.bin");
  {
    std::string cells(1 << 20, '\xFF');
    cells[0x10] = 'a';
    cells[0x11] = 'b';
    std::FILE* f = std::fopen(image.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(cells.data(), 1, cells.size(), f), cells.size());
    std::fclose(f);
  }
  std::string trace = hwbtest::temp_path("own-select.trace");
  hwbtest::ChildResult r = hwbtest::run_child(
      OWN_SELECT_CHILD_PATH,
      {{"HWBRIDGE_SIM_TRACE", trace},
       {"HWBRIDGE_SIM_SPI", "flash@gpio8:0x10=0x41,0x11=0x42;flash@gpio25/id=0x20BA18:image=" + image}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ce0 20 20 14\npin10 20 20 14 data 41 42\npin5 20 BA 18 data 61 62\n");

  std::vector<Json> periods;
  for (const auto& e : hwbtest::read_trace(trace, "spi_gpio"))
    periods.push_back(hwbtest::fields(e, {"gpio", "out", "in"}));
  EXPECT_EQ(periods, (std::vector<Json>{
                         R"({"gpio":8,"out":[159,0,0,0],"in":[0,32,32,20]})"_json,
                         R"({"gpio":8,"out":[3,0,0,16,0,0],"in":[0,0,0,0,65,66]})"_json,
                         R"({"gpio":25,"out":[159,0,0,0],"in":[0,32,186,24]})"_json,
                         R"({"gpio":25,"out":[3,0,0,16,0,0],"in":[0,0,0,0,97,98]})"_json,
                     }));
}

}  // namespace
