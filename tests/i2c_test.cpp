// SPDX-License-Identifier: MIT
// The I2C master and the analog input, against the virtual board's BSC1 and
// the devices on its bus: register sequences, reason codes, and each
// transaction as the device saw it.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "alarm_timer.h"
#include "child.h"
#include "gtest/gtest.h"
#include "hwbridge.h"
#include "hwsim/test_api.h"
#include "hwsim/test_i2c.h"
#include "trace_fields.h"
#include "trace_file.h"

// Counts this thread's sleeps while asked to (linked with --wrap=usleep);
// they still sleep.
namespace {
thread_local bool counting_sleeps = false;
thread_local int sleeps = 0;
}  // namespace

extern "C" int __real_usleep(useconds_t us);
extern "C" int __wrap_usleep(useconds_t us) {
  if (counting_sleeps) ++sleeps;
  return __real_usleep(us);
}

namespace {

using hwbtest::Json;
using hwsim::test::Access;

// What an i2c event tells of a transaction.
const std::vector<std::string> I2C_FIELDS = {"addr", "dir", "data", "result", "rs"};

constexpr uint32_t C = 0x00, S = 0x04, DLEN = 0x08, A = 0x0C, FIFO = 0x10, DIV = 0x14;
constexpr uint32_t S_DONE = 0x002, S_TXD = 0x010, S_ERR = 0x100, S_CLKT = 0x200;
constexpr unsigned MEM = 0x50;

volatile unsigned int* bsc(uint32_t offset) { return bcm2835_bsc1 + offset / 4; }

// An access in the form the tests spell sequences in: "rS", "wFIFO=41", or
// "gpio" for anything outside BSC1.
std::string show(const Access& a) {
  static const char* const NAMES[] = {"C", "S", "DLEN", "A", "FIFO", "DIV"};
  auto base = reinterpret_cast<uintptr_t>(bcm2835_bsc1);
  if (a.addr < base || a.addr >= base + 4096) return "gpio";
  uintptr_t index = (a.addr - base) / 4;
  std::string name = index < 6 ? NAMES[index] : "@" + std::to_string(index * 4);
  if (!a.write) return "r" + name;
  char value[16];
  std::snprintf(value, sizeof value, "=%x", a.value);
  return "w" + name + value;
}

template <typename F>
std::vector<std::string> shown(F operation) {
  std::vector<std::string> names;
  for (const Access& a : hwsim::test::accesses_during(operation)) names.push_back(show(a));
  return names;
}

// The i2c events so far, without the time stamp: the one part that varies.
std::vector<Json> transactions() {
  std::vector<Json> out;
  for (const auto& e : hwsim::test::events("i2c")) out.push_back(hwbtest::fields(e, I2C_FIELDS));
  return out;
}

std::string bytes_of(const char* data, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += (i ? "," : "") + std::to_string(static_cast<unsigned char>(data[i]));
  return s;
}

class I2cTest : public testing::Test {
 protected:
  void SetUp() override { use("adc@8"); }

  // A fresh bus and controller state, the pins on the controller; C as a
  // read leaves it.
  void use(const std::string& devices) {
    std::string why;
    ASSERT_TRUE(hwsim::test::set_i2c_devices(devices, &why)) << why;
    hwsim::test::set_bsc1_dead(false);
    hwsim::test::set_i2c_div(0x5DC);
    Wire.begin();
    bcm2835_peri_write_nb(bsc(C), 0x8001);
    bcm2835_peri_write_nb(bsc(S), S_DONE | S_ERR | S_CLKT);
    hwsim::test::clear_events();
  }
};

// ---------------------------------------------------------------------------
// begin

TEST_F(I2cTest, BeginWorksOutTheByteTimeInSinglePrecision) {
  struct {
    uint32_t div;
    int us;
  } const cases[] = {{1500, 54},
                     {2500, 90},
                     {1000, 36},
                     {626, 22},
                     {150, 5},
                     {148, 5},
                     {100, 3},
                     {65535, 2359},
                     {0, 0},
                     {0xABCD0000 | 1500, 54},  // reserved bits do not count
                     // Where single precision parts from double and from exact arithmetic.
                     {61750, 2222},
                     {62250, 2241}};
  for (const auto& c : cases) {
    hwsim::test::set_i2c_div(c.div);
    Wire.begin();
    EXPECT_EQ(Wire.byteWaitUs, c.us) << "DIV " << std::hex << c.div;
  }
}

// DIV is the smallest even divider of the 250 MHz core clock that gives no
// more than the asked-for clock, and the byte time is begin's for that DIV.
TEST_F(I2cTest, SetClockWritesTheEvenDividerAndItsByteTime) {
  struct {
    uint32_t hz;
    uint32_t div;
  } const cases[] = {{100000, 2500},  {400000, 626}, {1000000, 250}, {3400000, 74},
                     {UINT32_MAX, 2}, {3815, 65532}, {3814, 65534},  {0, 65534}};
  for (const auto& c : cases) {
    Wire.setClock(c.hz);
    EXPECT_EQ(bcm2835_peri_read_nb(bsc(DIV)) & 0xFFFF, c.div) << c.hz << " Hz";
    int set = Wire.byteWaitUs;
    Wire.begin();
    EXPECT_EQ(set, Wire.byteWaitUs) << c.hz << " Hz";
  }
  Wire.setClock(100000);
  EXPECT_EQ(Wire.byteWaitUs, 90);
  Wire.setClock(400000);
  EXPECT_EQ(Wire.byteWaitUs, 22);
}

// ---------------------------------------------------------------------------
// The primitive at each step

// Every access of an operation, in order. The model moves one step per read
// of S, so the polls are as deterministic as the rest: a doubled read where
// a single one belongs shows up as a longer run of "rS".
struct SequenceCase {
  const char* name;
  const char* devices;
  void (*operation)();
  std::vector<std::string> accesses;
  friend void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }
};

class Sequence : public I2cTest, public testing::WithParamInterface<SequenceCase> {};

TEST_P(Sequence, UsesTheSingleOrDoubledAccessOfEachStep) {
  const SequenceCase& c = GetParam();
  use(c.devices);
  Wire.requestFrom(MEM, 2);
  EXPECT_EQ(shown(c.operation), c.accesses);
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// FIFO cleared keeping the other bits of C, then the flags.
const std::vector<std::string> FRAME = {"rC", "rC", "wC=8021", "wC=8021", "wS=302"};
// ERR, then CLKT, each from a fresh doubled read; then DONE cleared.
const std::vector<std::string> OK_END = {"rS", "rS", "rS", "rS", "wS=2"};
const std::vector<std::string> PINS(8, "gpio");

INSTANTIATE_TEST_SUITE_P(
    Operations, Sequence,
    testing::Values(
        SequenceCase{"Begin", "", [] { Wire.begin(); }, PINS + std::vector<std::string>{"rDIV", "rDIV"}},
        SequenceCase{"EndTransmission", "", [] { Wire.endTransmission(); }, PINS},
        SequenceCase{"BeginTransmission", "", [] { Wire.beginTransmission(MEM); }, {"wA=50", "wA=50"}},
        SequenceCase{"RequestFrom", "", [] { Wire.requestFrom(MEM, 7); }, {"wA=50", "wA=50"}},
        // Two bytes fit the FIFO: the bus runs on its own while S is polled
        // for DONE (address, two bytes, the end).
        SequenceCase{"Write", "mem@0x50", [] { Wire.write("AB", 2); },
                     FRAME + std::vector<std::string>{"wDLEN=2", "wFIFO=41", "wFIFO=42", "wC=8080",
                                                      "rS", "rS", "rS", "rS"} + OK_END},
        // Sixteen bytes before the start; the seventeenth as soon as a poll
        // shows room, after the first byte went out.
        SequenceCase{"WritePastTheFifo", "mem@0x50", [] { Wire.write("0123456789abcdefg", 17); },
                     FRAME + std::vector<std::string>{"wDLEN=11", "wFIFO=30", "wFIFO=31", "wFIFO=32", "wFIFO=33",
                                                      "wFIFO=34", "wFIFO=35", "wFIFO=36", "wFIFO=37", "wFIFO=38",
                                                      "wFIFO=39", "wFIFO=61", "wFIFO=62", "wFIFO=63", "wFIFO=64",
                                                      "wFIFO=65", "wFIFO=66", "wC=8080", "rS", "rS", "wFIFO=67"} +
                         std::vector<std::string>(17, "rS") + OK_END},
        SequenceCase{"Read", "mem@0x50", [] { char b[2]; Wire.read(b); },
                     FRAME + std::vector<std::string>{"wDLEN=2", "wC=8081",
                                                      "rS", "rS", "rFIFO", "rS", "rFIFO", "rS"} + OK_END},
        // TA on the first poll; then the register byte, the repeated start,
        // four bytes drained as they come, DONE.
        SequenceCase{"ReadRs", "mem@0x50", [] { char r = 0x10, b[4]; Wire.read_rs(&r, b, 4); },
                     FRAME + std::vector<std::string>{"wDLEN=1", "wC=8000", "wFIFO=10", "wC=8080", "rS",
                                                      "wDLEN=4", "wC=8081", "rS", "rS", "rS",
                                                      "rS", "rFIFO", "rS", "rFIFO", "rS", "rFIFO", "rS", "rFIFO",
                                                      "rS"} + OK_END},
        // The write is over before TA was seen: DONE is tested with the
        // doubled read. ERR decides the reason, so CLKT is never read.
        SequenceCase{"ReadRsNoDevice", "", [] { char r = 0x10, b[4]; Wire.read_rs(&r, b, 4); },
                     FRAME + std::vector<std::string>{"wDLEN=1", "wC=8000", "wFIFO=10", "wC=8080", "rS", "rS",
                                                      "rS", "wDLEN=4", "wC=8081", "rS", "rS", "rFIFO", "rS",
                                                      "rS", "rS", "wS=2"}}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

TEST_F(I2cTest, BeginAndEndTransmissionOnlySwitchThePins) {
  Wire.begin();
  EXPECT_EQ(hwsim::test::line_function(2), 4u);
  EXPECT_EQ(hwsim::test::line_function(3), 4u);
  Wire.endTransmission();
  EXPECT_EQ(hwsim::test::line_function(2), 0u);
  EXPECT_EQ(hwsim::test::line_function(3), 0u);
  EXPECT_TRUE(transactions().empty());
}

// endTransmission gives BCM 2 and 3 back to the GPIO: the devices on them
// hear nothing and no transfer is acknowledged until begin takes them again.
TEST_F(I2cTest, AfterEndTransmissionNothingIsAcknowledgedUntilBeginAgain) {
  use("mem@0x50:16=0x5A");
  Wire.beginTransmission(MEM);
  Wire.endTransmission();
  const char store[] = {0x10, 0x77};
  char reg = 0x10, byte = 0;
  EXPECT_EQ(Wire.write(store, 2), I2C_NACK);
  Wire.requestFrom(MEM, 1);
  EXPECT_EQ(Wire.read(&byte), I2C_NACK);
  EXPECT_EQ(Wire.read_rs(&reg, &byte, 1), I2C_NACK);
  EXPECT_EQ(Wire.read(), 0);
  const Json nothing_w = R"({"addr":80,"dir":"w","data":[],"result":1})"_json;
  const Json nothing_r = R"({"addr":80,"dir":"r","data":[],"result":1})"_json;
  EXPECT_EQ(transactions(), (std::vector<Json>{nothing_w, nothing_r, nothing_w, nothing_r, nothing_r}));
  EXPECT_EQ(hwsim::test::mem_register(MEM, 0x10), 0x5A);

  Wire.begin();
  EXPECT_EQ(Wire.read_rs(&reg, &byte, 1), I2C_OK);
  EXPECT_EQ(byte, 0x5A);
}

// ---------------------------------------------------------------------------
// Writes and the FIFO

class WriteLength : public I2cTest, public testing::WithParamInterface<unsigned> {};

TEST_P(WriteLength, FillsTheFifoBeforeTheStartAndRefillsItOnTxd) {
  unsigned n = GetParam();
  use("mem@0x50");
  std::vector<char> data(n);
  for (unsigned i = 0; i < n; ++i) data[i] = static_cast<char>(0xF0 - i);  // bytes of 128 and more too
  Wire.beginTransmission(MEM);
  uint8_t reason = 9;
  std::vector<Access> seen = hwsim::test::accesses_during([&] { reason = Wire.write(data.data(), n); });
  EXPECT_EQ(reason, I2C_OK);

  auto fifo = reinterpret_cast<uintptr_t>(bsc(FIFO));
  auto ctrl = reinterpret_cast<uintptr_t>(bsc(C));
  bool started = false;
  unsigned before = 0, pushed = 0;
  for (size_t i = 0; i < seen.size(); ++i) {
    const Access& a = seen[i];
    if (a.write && a.addr == ctrl && a.value == 0x8080) started = true;
    if (!a.write || a.addr != fifo) continue;
    EXPECT_EQ(a.value, static_cast<unsigned char>(data[pushed])) << "byte " << pushed;
    if (started) {
      // Only when the last poll showed room.
      ASSERT_GT(i, 0u);
      EXPECT_EQ(show(seen[i - 1]), "rS");
      EXPECT_TRUE(seen[i - 1].value & S_TXD);
    } else {
      ++before;
    }
    ++pushed;
  }
  EXPECT_TRUE(started);
  EXPECT_EQ(before, std::min(n, 16u));
  EXPECT_EQ(pushed, n);
  EXPECT_EQ(transactions(), std::vector<Json>{Json::parse(R"({"addr":80,"dir":"w","data":[)" +
                                                          bytes_of(data.data(), n) + R"(],"result":0})")});
}

INSTANTIATE_TEST_SUITE_P(Bytes, WriteLength, testing::Values(0u, 1u, 16u, 17u, 40u));

TEST_F(I2cTest, WriteOfOneCharIsAWholeTransaction) {
  use("mem@0x50");
  Wire.beginTransmission(MEM);
  Wire.write(static_cast<char>(0x20));
  Wire.write(static_cast<char>(0xEE));  // a second transaction: a new pointer, nothing stored
  EXPECT_EQ(transactions(), (std::vector<Json>{R"({"addr":80,"dir":"w","data":[32],"result":0})"_json,
                                               R"({"addr":80,"dir":"w","data":[238],"result":0})"_json}));
  EXPECT_EQ(hwsim::test::mem_register(MEM, 0x20), 0);
}

// ---------------------------------------------------------------------------
// Reason codes

enum class Op { WRITE, READ, READ_RS };

struct ReasonCase {
  const char* name;
  std::string devices;
  Op op;
  unsigned count;
  uint8_t reason;
  std::vector<Json> log;
  uint32_t flags_after;  // ERR and CLKT stay; DONE is cleared
  std::string got;       // bytes in the buffer for reads
  friend void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.name; }
};

class Reason : public I2cTest, public testing::WithParamInterface<ReasonCase> {};

TEST_P(Reason, DecidedInTheOrderErrClktBytesLeft) {
  const ReasonCase& c = GetParam();
  use(c.devices);
  char out[40];
  for (unsigned i = 0; i < sizeof out; ++i) out[i] = static_cast<char>(i + 1);
  char in[40] = {};
  char reg = 1;
  Wire.requestFrom(MEM, static_cast<int>(c.count));
  uint8_t reason = c.op == Op::WRITE  ? Wire.write(out, c.count)
                   : c.op == Op::READ ? Wire.read(in)
                                      : Wire.read_rs(&reg, in, c.count);
  EXPECT_EQ(reason, c.reason);
  EXPECT_EQ(transactions(), c.log);
  EXPECT_EQ(bcm2835_peri_read_nb(bsc(S)) & (S_DONE | S_ERR | S_CLKT), c.flags_after);
  if (c.op != Op::WRITE) {
    EXPECT_EQ(bytes_of(in, c.count), c.got);
  }
}

const char* const REGS = ":0=0xA0,1=0xA1,2=0xA2,3=0xA3";
std::string mem(const char* options) { return std::string("mem@0x50") + options + REGS; }

// One case a line, as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Transfers, Reason,
    testing::Values(
        ReasonCase{"WriteNoDevice", "adc@8", Op::WRITE, 2, I2C_NACK,
                   {R"({"addr":80,"dir":"w","data":[],"result":1})"_json}, S_ERR, ""},
        ReasonCase{"WriteNothingNoDevice", "adc@8", Op::WRITE, 0, I2C_NACK,
                   {R"({"addr":80,"dir":"w","data":[],"result":1})"_json}, S_ERR, ""},
        ReasonCase{"ReadNoDevice", "adc@8", Op::READ, 2, I2C_NACK,
                   {R"({"addr":80,"dir":"r","data":[],"result":1})"_json}, S_ERR, "0,0"},
        // The write fails before TA: the read is a transaction of its own, no
        // repeated start. The register byte never left the FIFO, so the drain
        // finds it.
        ReasonCase{"ReadRsNoDevice", "adc@8", Op::READ_RS, 2, I2C_NACK,
                   {R"({"addr":80,"dir":"w","data":[],"result":1})"_json,
                    R"({"addr":80,"dir":"r","data":[],"result":1})"_json}, S_ERR, "1,0"},
        ReasonCase{"WriteNackWithClkt", "mem@0x50/nack/clkt", Op::WRITE, 2, I2C_NACK,
                   {R"({"addr":80,"dir":"w","data":[],"result":1})"_json}, S_ERR | S_CLKT, ""},
        ReasonCase{"ReadNackWithClkt", "mem@0x50/nack/clkt", Op::READ, 2, I2C_NACK,
                   {R"({"addr":80,"dir":"r","data":[],"result":1})"_json}, S_ERR | S_CLKT, "0,0"},
        ReasonCase{"ReadRsNackWithClkt", "mem@0x50/nack/clkt", Op::READ_RS, 2, I2C_NACK,
                   {R"({"addr":80,"dir":"w","data":[],"result":1})"_json,
                    R"({"addr":80,"dir":"r","data":[],"result":1})"_json}, S_ERR | S_CLKT, "1,0"},
        ReasonCase{"WriteClkt", "mem@0x50/clkt", Op::WRITE, 2, I2C_CLOCK_TIMEOUT,
                   {R"({"addr":80,"dir":"w","data":[],"result":2})"_json}, S_CLKT, ""},
        ReasonCase{"ReadClktAfterOneByte", mem("/clkt=1"), Op::READ, 3, I2C_CLOCK_TIMEOUT,
                   {R"({"addr":80,"dir":"r","data":[160],"result":2})"_json}, S_CLKT, "160,0,0"},
        ReasonCase{"ReadShort", mem("/short=2"), Op::READ, 3, I2C_DATA_LEFT,
                   {R"({"addr":80,"dir":"r","data":[160,161],"result":4})"_json}, 0, "160,161,0"},
        ReasonCase{"ReadRsShort", mem("/short=2"), Op::READ_RS, 3, I2C_DATA_LEFT,
                   {R"({"addr":80,"dir":"w","data":[1],"result":0})"_json,
                    R"({"addr":80,"dir":"r","data":[161,162],"result":4,"rs":true})"_json}, 0, "161,162,0"},
        // Every byte went into the FIFO before the start: nothing was left to
        // send, so the library has no way to see that the device stopped.
        ReasonCase{"WriteShortWithinTheFifo", "mem@0x50/short=2", Op::WRITE, 3, I2C_OK,
                   {R"({"addr":80,"dir":"w","data":[1,2],"result":4})"_json}, 0, ""},
        ReasonCase{"WriteShortPastTheFifo", "mem@0x50/short=2", Op::WRITE, 20, I2C_DATA_LEFT,
                   {R"({"addr":80,"dir":"w","data":[1,2],"result":4})"_json}, 0, ""}),
    [](const testing::TestParamInfo<ReasonCase>& info) { return info.param.name; });
// clang-format on

// ---------------------------------------------------------------------------
// Reads

TEST_F(I2cTest, ReadOfOneByteSticksToOneByte) {
  use("mem@0x50:0=0x81,1=0x82,2=0x83");
  Wire.requestFrom(MEM, 5);
  EXPECT_EQ(Wire.read(), 0x81);  // unsigned, though above 127
  EXPECT_EQ(Wire.bytesToRead, 1);
  char buf[5] = {};
  EXPECT_EQ(Wire.read(buf), I2C_OK);
  EXPECT_EQ(bytes_of(buf, 5), "130,0,0,0,0");
  EXPECT_EQ(transactions(), (std::vector<Json>{R"({"addr":80,"dir":"r","data":[129],"result":0})"_json,
                                               R"({"addr":80,"dir":"r","data":[130],"result":0})"_json}));
}

TEST_F(I2cTest, ReadWithoutAByteGivesZero) {
  use("mem@0x50/short=0:0=0x55");
  Wire.requestFrom(MEM, 1);
  EXPECT_EQ(Wire.read(), 0);
  use("");
  EXPECT_EQ(Wire.read(), 0);
}

TEST_F(I2cTest, ReadManyDrainsTheFifoAsItFills) {
  std::string regs = "mem@0x50";
  for (unsigned r = 0; r < 40; ++r) regs += (r ? "," : ":") + std::to_string(r) + "=" + std::to_string(200 + r);
  use(regs);
  Wire.requestFrom(MEM, 40);
  char buf[40];
  EXPECT_EQ(Wire.read(buf), I2C_OK);
  for (unsigned r = 0; r < 40; ++r) EXPECT_EQ(static_cast<unsigned char>(buf[r]), 200 + r) << r;
}

TEST_F(I2cTest, ReadRsSendsOnlyTheFirstRegisterByteThenRepeatsTheStart) {
  use("mem@0x50:16=0x11,17=0x22,18=0x33,153=0x99");
  Wire.beginTransmission(MEM);
  char reg[2] = {0x10, static_cast<char>(0x99)};
  char buf[3] = {};
  std::vector<Access> seen = hwsim::test::accesses_during([&] { EXPECT_EQ(Wire.read_rs(reg, buf, 3), I2C_OK); });
  EXPECT_EQ(bytes_of(buf, 3), "17,34,51");
  EXPECT_EQ(transactions(),
            (std::vector<Json>{R"({"addr":80,"dir":"w","data":[16],"result":0})"_json,
                               R"({"addr":80,"dir":"r","data":[17,34,51],"result":0,"rs":true})"_json}));
  unsigned fifo_writes = 0;
  for (const Access& a : seen) fifo_writes += a.write && a.addr == reinterpret_cast<uintptr_t>(bsc(FIFO));
  EXPECT_EQ(fifo_writes, 1u);
}

TEST_F(I2cTest, ReadRsWaitsThreeByteTimesOfTheLastBegin) {
  use("mem@0x50");
  Wire.beginTransmission(MEM);
  char reg = 0, buf[1];
  // The byte time comes from begin alone: read_rs never reads DIV itself.
  for (int byte_us : {0, 3000}) {
    Wire.byteWaitUs = byte_us;
    hwsim::test::reset_access_counts();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Wire.read_rs(&reg, buf, 1), I2C_OK);
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    EXPECT_GE(us.count(), 3 * byte_us);
    EXPECT_EQ(hwsim::test::accesses_at(bsc(DIV)).reads, 0u);
  }
  Wire.byteWaitUs = 0;
}

TEST_F(I2cTest, ReadRsSleepsThroughHandledSignals) {
  // At the default divider the wait after the start is a sleep (three byte
  // times, over 100 us); a program's timer must not end the process there.
  use("mem@0x50:16=0x5A");
  Wire.begin();
  ASSERT_GT(3 * Wire.byteWaitUs, 100);
  Wire.beginTransmission(MEM);
  {
    hwbtest::AlarmTimer timer(200);
    for (int i = 0; i < 20; ++i) {
      char reg = 0x10, byte = 0;
      EXPECT_EQ(Wire.read_rs(&reg, &byte, 1), I2C_OK);
      EXPECT_EQ(byte, 0x5A);
    }
  }
  EXPECT_GT(hwbtest::AlarmTimer::caught(), 0);
  Wire.byteWaitUs = 0;
}

// ---------------------------------------------------------------------------
// A controller that never finishes

struct StuckCase {
  const char* name;
  Op op;
  uint32_t status;  // what S reads on the dead controller
  uint8_t reason;
  friend void PrintTo(const StuckCase& c, std::ostream* os) { *os << c.name; }
};

class Stuck : public I2cTest, public testing::WithParamInterface<StuckCase> {};

TEST_P(Stuck, GivesUpAfterASecondWithoutReportingSuccess) {
  const StuckCase& c = GetParam();
  hwsim::test::set_bsc1_dead(true, c.status);
  char data[4] = {1, 2, 3, 4}, reg = 0;
  Wire.requestFrom(MEM, 4);
  uint8_t reason = 9;
  auto t0 = std::chrono::steady_clock::now();
  std::vector<Access> seen = hwsim::test::accesses_during([&] {
    reason = c.op == Op::WRITE  ? Wire.write(data, 4)  // all four fit the FIFO
             : c.op == Op::READ ? Wire.read(data)
                                : Wire.read_rs(&reg, data, 4);
  });
  auto waited = std::chrono::steady_clock::now() - t0;
  hwsim::test::set_bsc1_dead(false);
  EXPECT_EQ(reason, c.reason);
  EXPECT_GE(waited, std::chrono::seconds(1));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(show(seen.back()), "wS=2");
}

INSTANTIATE_TEST_SUITE_P(Controller, Stuck,
                         testing::Values(StuckCase{"Write", Op::WRITE, 0, I2C_CLOCK_TIMEOUT},
                                         StuckCase{"ReadWithErr", Op::READ, S_ERR, I2C_NACK},
                                         StuckCase{"ReadRsNeverActive", Op::READ_RS, 0, I2C_CLOCK_TIMEOUT},
                                         StuckCase{"ReadRsActiveForEver", Op::READ_RS, 0x1, I2C_CLOCK_TIMEOUT}),
                         [](const testing::TestParamInfo<StuckCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// wait_i2c_done

struct WaitCase {
  const char* name;
  int stretch;  // -1: no transfer under way, DONE never comes
  uint64_t reads;
  int sleeps;
  bool timeout;
  friend void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }
};

class WaitDone : public I2cTest, public testing::WithParamInterface<WaitCase> {};

TEST_P(WaitDone, PollsBsc1AtMostFiftyTimes) {
  const WaitCase& c = GetParam();
  if (c.stretch >= 0) {
    // A write of nothing, started by hand: DONE comes after the address
    // phase (held for `stretch` polls) and one more poll.
    use("mem@0x50/stretch=" + std::to_string(c.stretch));
    bcm2835_peri_write(bsc(A), MEM);
    bcm2835_peri_write_nb(bsc(DLEN), 0);
    bcm2835_peri_write_nb(bsc(C), 0x8080);
  }
  hwsim::test::reset_access_counts();
  testing::internal::CaptureStdout();
  sleeps = 0;
  counting_sleeps = true;
  Wire.wait_i2c_done();
  counting_sleeps = false;
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(hwsim::test::accesses_at(bsc(S)).reads, c.reads);
  EXPECT_EQ(sleeps, c.sleeps);
  EXPECT_EQ(out, c.timeout ? "wait_i2c_done() timeout. Something went wrong.\n" : "");
  bcm2835_peri_write_nb(bsc(S), S_DONE);
}

INSTANTIATE_TEST_SUITE_P(Polls, WaitDone,
                         testing::Values(WaitCase{"Never", -1, 50, 49, true}, WaitCase{"SecondRead", 0, 2, 1, false},
                                         WaitCase{"FiftiethRead", 48, 50, 49, false},
                                         WaitCase{"WouldBeFiftyFirst", 49, 50, 49, true}),
                         [](const testing::TestParamInfo<WaitCase>& info) { return info.param.name; });

TEST_F(I2cTest, WaitDoneReturnsAtOnceWhenDoneIsAlreadySet) {
  hwsim::test::set_bsc1_dead(true, S_DONE);
  sleeps = 0;
  counting_sleeps = true;
  testing::internal::CaptureStdout();
  Wire.wait_i2c_done();
  counting_sleeps = false;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(sleeps, 0);
  hwsim::test::set_bsc1_dead(false);
}

// ---------------------------------------------------------------------------
// analogRead

TEST_F(I2cTest, AnalogReadSendsEachChannelsCommandAndScales) {
  static constexpr unsigned COMMAND[8] = {0xDC, 0x9C, 0xCC, 0x8C, 0xAC, 0xEC, 0xBC, 0xFC};
  static constexpr unsigned SAMPLE[8] = {2748, 4095, 0, 5, 4094, 2048, 2047, 1};
  for (unsigned ch = 0; ch < 8; ++ch) ASSERT_TRUE(hwsim::test::set_adc_sample(8, ch, SAMPLE[ch]));
  for (int ch = 0; ch < 8; ++ch) {
    hwsim::test::clear_events();
    EXPECT_EQ(analogRead(ch), static_cast<int>(SAMPLE[ch] * 1023 / 4095)) << "channel " << ch;
    auto byte = [](const char* dir, unsigned value) {
      return Json{{"addr", 8}, {"dir", dir}, {"data", Json::array({value})}, {"result", 0}};
    };
    EXPECT_EQ(transactions(), (std::vector<Json>{byte("w", COMMAND[ch]), byte("r", SAMPLE[ch] >> 4),
                                                 byte("r", (SAMPLE[ch] & 0xF) << 4)}));
  }
  // What it leaves behind: address 8, one-byte reads, the pins on the controller.
  EXPECT_EQ(bcm2835_peri_read(bsc(A)), 8u);
  EXPECT_EQ(Wire.bytesToRead, 1);
  EXPECT_EQ(hwsim::test::line_function(2), 4u);
  EXPECT_EQ(hwsim::test::line_function(3), 4u);
  hwsim::test::clear_events();
  Wire.read();
  EXPECT_EQ(transactions(), std::vector<Json>{R"({"addr":8,"dir":"r","data":[0],"result":0})"_json});
}

TEST_F(I2cTest, AnalogReadTakesTwelveUnsignedBits) {
  struct {
    uint8_t high, low;
    int result;
  } const cases[] = {{0xAB, 0xCD, 686}, {0xFF, 0xFF, 1023}, {0x80, 0x00, 511}, {0x7F, 0xF0, 511}, {0x00, 0x0F, 0},
                     {0x00, 0x10, 0},   {0x00, 0x4F, 0},    {0x00, 0x5F, 1},   {0xFF, 0xEF, 1022}};
  // A register file at 8 answers with any two bytes: the channel 0 command
  // sets its pointer.
  use("mem@8");
  for (const auto& c : cases) {
    hwsim::test::set_mem_register(8, 0xDC, c.high);
    hwsim::test::set_mem_register(8, 0xDD, c.low);
    EXPECT_EQ(analogRead(0), c.result) << std::hex << int{c.high} << "/" << int{c.low};
  }
}

TEST_F(I2cTest, AnalogReadOfAnUnknownChannelStaysOffTheBus) {
  for (int ch : {-1, 8, 1000}) {
    EXPECT_TRUE(hwsim::test::accesses_during([&] { EXPECT_EQ(analogRead(ch), 0); }).empty()) << ch;
  }
  EXPECT_TRUE(transactions().empty());
}

TEST_F(I2cTest, AnalogReadWithoutAConverterReadsZero) {
  use("");
  EXPECT_EQ(analogRead(0), 0);
  EXPECT_EQ(transactions().size(), 3u);
}

// ---------------------------------------------------------------------------
// The setting, in a process of its own

TEST(I2cSetting, PutsTheDevicesOnTheBus) {
  std::string trace = hwbtest::temp_path("i2c.trace");
  auto r = hwbtest::run_child(
      I2C_CHILD_PATH, {{"HWBRIDGE_SIM_I2C", "adc@8:0=2748,3=4095;mem@0x50:0x10=0x2A"}, {"HWBRIDGE_SIM_TRACE", trace}},
      {"analog", "0", "3", "1", "rs", "0x50", "0x10"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "686\n1023\n0\n0 42\n");
  auto lines = hwbtest::read_trace(trace, "i2c");
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(hwbtest::fields(lines[0], I2C_FIELDS), R"({"addr":8,"dir":"w","data":[220],"result":0})"_json);
  EXPECT_EQ(lines[1].array("data"), std::vector<int>{171});
  EXPECT_EQ(lines[2].array("data"), std::vector<int>{192});
  EXPECT_EQ(hwbtest::fields(lines[10], I2C_FIELDS), R"({"addr":80,"dir":"r","data":[42],"result":0,"rs":true})"_json);
}

// A read_rs that finds the register write already over (its thread was
// preempted) sends the read after a stop: said once on standard error and
// traced each time, the reasons as they always were. One that saw the write
// under way, or saw it end unanswered, says nothing.
TEST(I2cReport, AReadRsWithoutItsRepeatedStartIsSaidOnceAndTracedEachTime) {
  std::string trace = hwbtest::temp_path("rs.trace");
  auto r =
      hwbtest::run_child(I2C_CHILD_PATH, {{"HWBRIDGE_SIM_I2C", "mem@0x50:0x10=0x2A"}, {"HWBRIDGE_SIM_TRACE", trace}},
                         {"begin", "rs", "0x50", "0x10", "rs", "0x51", "0x10", "done-at-once", "rs", "0x50", "0x10",
                          "rs", "0x50", "0x10"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0 42\n1 16\n4 0\n4 0\n");  // unanswered, the register byte stays in the FIFO
  EXPECT_EQ(r.err,
            "WirePi::read_rs: the register write ended before the read began; the read went out after a stop, not a "
            "repeated start\n");
  EXPECT_EQ(hwbtest::read_trace(trace, "i2c_rs_downgraded").size(), 2u);
}

// A 24C32 commits a page at the stop: a program killed in the middle of its
// writes leaves each page of the image as one whole write left it.
TEST(I2cSetting, AWriterKilledMidPageLeavesEveryPageFromOneWrite) {
  std::string image = hwbtest::temp_path("pages.bin");
  for (int ms : {10, 30, 50, 70, 90}) {
    std::ofstream(image, std::ios::binary) << std::string(4096, '\xFF');
    auto r = hwbtest::run_child(I2C_CHILD_PATH, {{"HWBRIDGE_SIM_I2C", "eeprom@0x50:image=" + image}},
                                {"pages", "0x50", std::to_string(ms)});
    EXPECT_EQ(r.status, 128 + SIGKILL) << r.err;
    std::string bytes = hwbtest::read_file(image);
    ASSERT_EQ(bytes.size(), 4096u);
    EXPECT_NE(bytes.substr(0, 32), std::string(32, '\xFF')) << "the first write is in";
    for (size_t at = 0; at < bytes.size(); at += 32) {
      std::string page = bytes.substr(at, 32);
      EXPECT_EQ(page, std::string(32, page[0])) << "the page at " << at << ", killed after " << ms << " ms";
    }
  }
}

TEST(I2cSetting, DefaultsToAConverterAtEight) {
  auto r = hwbtest::run_child(I2C_CHILD_PATH, {}, {"analog", "0", "rs", "8", "0xDC"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0\n0 0\n");
}

TEST(I2cSetting, AListThatDoesNotParseEndsTheProgramBeforeMain) {
  auto r = hwbtest::run_child(I2C_CHILD_PATH, {{"HWBRIDGE_SIM_I2C", "adc@8;rom@0x50"}}, {"analog", "0"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("hwbridge-sim: HWBRIDGE_SIM_I2C: 'rom@0x50': unknown device 'rom'", 0), 0u) << r.err;
}

}  // namespace
