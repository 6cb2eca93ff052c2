// SPDX-License-Identifier: MIT
// The BSC1 block of the board model and the devices on its bus, driven
// through the bus as a bare master would, on a mapping of the board's memory
// file made here.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "hwsim/bus.h"
#include "hwsim/test_api.h"
#include "hwsim/test_i2c.h"
#include "hwsim/virtual_board.h"
#include "trace_fields.h"

namespace {

using hwbtest::fields;
using hwbtest::Json;

// Drives the BSC1 registers with plain loads and stores and checks the model and its devices by
// status bits, bytes read and logged i2c events. The fixture maps the controller and GPIO pages
// for each test, routes both bus lines to the controller and empties the bus. A test then picks
// its devices with use() and either runs whole transfers through transfer() or steps the registers
// by hand. The Bsc1Devices tests at the end need no mapping, as they check how device lists parse.
constexpr long BSC1_BASE = 0x20804000;
constexpr long GPIO_BASE = 0x20200000;
constexpr unsigned SDA1 = 2, SCL1 = 3;
constexpr unsigned INPUT = 0, OUTPUT = 1, ALT0 = 4, ALT1 = 5;
// Byte offsets into the block; store() and load() divide them by 4 to index 32-bit words, so FIFO
// at 0x10 is word 4.
constexpr uint32_t C = 0x00, S = 0x04, DLEN = 0x08, A = 0x0C, FIFO = 0x10, DIV = 0x14, DEL = 0x18, CLKT = 0x1C;
constexpr uint32_t C_I2CEN = 0x8000, C_ST = 0x80, C_CLEAR = 0x20, C_READ = 0x1;
constexpr uint32_t S_TA = 0x1, S_DONE = 0x2, S_TXD = 0x10, S_RXD = 0x20, S_TXE = 0x40, S_RXF = 0x80, S_ERR = 0x100,
                   S_CLKT = 0x200;

// Mappings are made anew for each test, but the registers and devices behind them belong to the
// board and carry over. use() resets the FIFO, the flags and the event log; a test that changes
// anything else, such as DIV, has to put it back.
class Bsc1Model : public testing::Test {
 protected:
  void SetUp() override {
    hwsim::bring_up();
    fd_ = open(hwsim::memory_file(), O_RDWR);
    ASSERT_GE(fd_, 0);
    // The block's base address doubles as its offset in the memory file. The mapping is shared so
    // that it refers to the file itself and not to a private copy.
    void* map = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, BSC1_BASE);
    ASSERT_NE(map, MAP_FAILED);
    regs_ = static_cast<volatile unsigned int*>(map);
    map = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, GPIO_BASE);
    ASSERT_NE(map, MAP_FAILED);
    gpio_ = static_cast<volatile unsigned int*>(map);
    // As a master sets up: the bus lines to the controller.
    set_function(SDA1, ALT0);
    set_function(SCL1, ALT0);
    use("");
  }
  void TearDown() override {
    munmap(const_cast<unsigned int*>(gpio_), 4096);
    munmap(const_cast<unsigned int*>(regs_), 4096);
    close(fd_);
  }

  // A line's function code, through GPFSEL0 (lines 0 to 9).
  void set_function(unsigned line, unsigned fn) {
    uint32_t word = hwsim::bus_load(gpio_);
    // Three bits per line: for SCL1 and ALT0 the shift is 9, so 0xE00 is cleared and 0x800 set.
    // The other lines' codes in the word are written back as they were.
    word = (word & ~(7u << 3 * line)) | fn << 3 * line;
    hwsim::bus_store(gpio_, word);
  }

  // The log is cleared last, so that a test's events start with its own first transfer.
  void use(const std::string& devices) {
    std::string why;
    ASSERT_TRUE(hwsim::test::set_i2c_devices(devices, &why)) << why;
    store(C, C_CLEAR);
    store(S, S_DONE | S_ERR | S_CLKT);
    hwsim::test::clear_events();
  }

  void store(uint32_t offset, uint32_t word) { hwsim::bus_store(regs_ + offset / 4, word); }
  uint32_t load(uint32_t offset) { return hwsim::bus_load(regs_ + offset / 4); }

  // One transfer run to DONE by a bare master; the bytes read come back.
  std::vector<uint8_t> transfer(unsigned addr, bool read, std::vector<uint8_t> out, uint32_t length) {
    // What an earlier transfer left has to go before the start: an old DONE would end the polling
    // loop at its first pass, and old FIFO bytes would mix with the new ones.
    store(C, C_CLEAR);
    store(S, S_DONE | S_ERR | S_CLKT);
    store(A, addr);
    store(DLEN, length);
    // At most 16 bytes, the FIFO's depth, go in before the start; the rest follow in the loop as
    // TXD shows room.
    size_t sent = 0;
    while (sent < out.size() && sent < 16) store(FIFO, out[sent++]);
    store(C, C_I2CEN | C_ST | (read ? C_READ : 0));
    std::vector<uint8_t> in;
    // The bound keeps a transfer that never reaches DONE from hanging the test. A pass takes at
    // most one byte, and does so before it looks at DONE, so bytes may still be waiting when the
    // loop ends; the loop after it drains them.
    for (int polls = 0; polls < 10000; ++polls) {
      uint32_t s = load(S);
      if (sent < out.size() && (s & S_TXD)) store(FIFO, out[sent++]);
      if (read && (s & S_RXD)) in.push_back(static_cast<uint8_t>(load(FIFO)));
      if (s & S_DONE) break;
    }
    while (read && (load(S) & S_RXD)) in.push_back(static_cast<uint8_t>(load(FIFO)));
    return in;
  }

  // The i2c events so far, without the time stamp: the one part that varies.
  std::vector<Json> transactions() {
    std::vector<Json> out;
    for (const auto& e : hwsim::test::events("i2c")) out.push_back(fields(e, {"addr", "dir", "data", "result", "rs"}));
    return out;
  }

  int fd_ = -1;
  volatile unsigned int* regs_ = nullptr;
  volatile unsigned int* gpio_ = nullptr;
};

TEST_F(Bsc1Model, ComesUpWithTheChipsResetValues) {
  EXPECT_EQ(load(DIV), 0x5DCu);
  EXPECT_EQ(load(DEL), 0x00300030u);
  EXPECT_EQ(load(CLKT), 0x40u);
  EXPECT_EQ(load(S) & (S_TA | S_DONE | S_TXD | S_RXD | S_TXE), S_TXD | S_TXE);
  store(DIV, 0xFFFF1234);
  EXPECT_EQ(load(DIV), 0x1234u);  // the upper half is reserved
  // The divider outlasts this test, and ADeadControllerIgnoresEverything expects to find 0x5DC in
  // it.
  hwsim::test::set_i2c_div(0x5DC);
}

TEST_F(Bsc1Model, FifoHoldsSixteenAndClearEmptiesIt) {
  for (uint32_t i = 0; i < 17; ++i) store(FIFO, 0x40 + i);  // the 17th is lost
  // 0x40 to 0x4F fill the FIFO and 0x50 is dropped. With no transfer running, bytes written can be
  // read back, oldest first: RXD and RXF show, while TXD is gone for want of room.
  EXPECT_EQ(load(S) & (S_TXD | S_RXD | S_RXF), S_RXD | S_RXF);
  EXPECT_EQ(load(FIFO), 0x40u);
  store(C, C_I2CEN | C_CLEAR);
  EXPECT_EQ(load(S) & (S_RXD | S_TXE), S_TXE);
  EXPECT_EQ(load(C), C_I2CEN);  // CLEAR is one-shot
}

// Set-up left the bus empty, so the transfer goes unacknowledged and ends with both DONE and ERR
// set. Writing one of them back clears that one and leaves the other.
TEST_F(Bsc1Model, FlagsStayUntilWrittenWithOne) {
  transfer(0x50, false, {1}, 1);  // nobody there
  EXPECT_EQ(load(S) & (S_DONE | S_ERR), S_DONE | S_ERR);
  store(S, S_DONE);
  EXPECT_EQ(load(S) & (S_DONE | S_ERR), S_ERR);
  store(S, S_ERR | S_TA);  // TA is not the program's to clear
  EXPECT_EQ(load(S) & (S_DONE | S_ERR), 0u);
}

TEST_F(Bsc1Model, DlenCountsDownWhileTheTransferRuns) {
  use("mem@0x50");
  store(A, 0x50);
  store(DLEN, 3);
  store(C, C_I2CEN | C_ST | C_READ);
  EXPECT_EQ(load(DLEN), 3u);
  EXPECT_EQ(load(S) & S_TA, S_TA);  // the address phase
  load(S);
  // By the second read of S the first of the three bytes has moved, so DLEN has gone from 3 to 2.
  EXPECT_EQ(load(DLEN), 2u);
  // Three bytes fit in the FIFO, so the transfer reaches DONE although nobody reads them.
  while (!(load(S) & S_DONE)) {
  }
  EXPECT_EQ(load(S) & S_TA, 0u);
}

TEST_F(Bsc1Model, ClearWithStartEmptiesTheFifoFirst) {
  use("mem@0x50");
  store(FIFO, 0x99);
  store(FIFO, 0x98);
  store(A, 0x50);
  store(DLEN, 0);
  store(C, C_I2CEN | C_ST | C_CLEAR);
  while (!(load(S) & S_DONE)) {
  }
  // Address 0x50 is logged as 80. The stale 0x99 and 0x98 must not appear in `data`, and a write
  // of no bytes is still acknowledged, hence result 0.
  EXPECT_EQ(transactions(), std::vector<Json>{R"({"addr":80,"dir":"w","data":[],"result":0})"_json});
}

TEST_F(Bsc1Model, AReadStartedAfterTheWriteEndedIsAPlainStart) {
  use("mem@0x50:5=0x55");
  transfer(0x50, false, {5}, 1);
  EXPECT_EQ(transfer(0x50, true, {}, 1), std::vector<uint8_t>{0x55});
  // Neither event carries an `rs` field, since the write had reached DONE before the read began.
  // The byte 0x55 is logged as 85.
  EXPECT_EQ(transactions(), (std::vector<Json>{R"({"addr":80,"dir":"w","data":[5],"result":0})"_json,
                                               R"({"addr":80,"dir":"r","data":[85],"result":0})"_json}));
}

TEST_F(Bsc1Model, MemStoresFromThePointerAndWraps) {
  use("mem@0x50");
  // The first byte sets the pointer and the others are stored from there: 1 at 0xFE, 2 at 0xFF
  // and, after the wrap, 3 at 0x00.
  transfer(0x50, false, {0xFE, 1, 2, 3}, 4);
  EXPECT_EQ(hwsim::test::mem_register(0x50, 0xFE), 1);
  EXPECT_EQ(hwsim::test::mem_register(0x50, 0xFF), 2);
  EXPECT_EQ(hwsim::test::mem_register(0x50, 0x00), 3);
  transfer(0x50, false, {0xFF}, 1);
  EXPECT_EQ(transfer(0x50, true, {}, 2), (std::vector<uint8_t>{2, 3}));
  // The pointer survives from one transaction to the next: the read before took 0xFF and 0x00, so
  // this one goes on at 1.
  EXPECT_EQ(transfer(0x50, true, {}, 1), std::vector<uint8_t>{0});  // register 1, never written
  EXPECT_EQ(hwsim::test::mem_register(0x51, 0), -1);
}

TEST_F(Bsc1Model, AdcHandsOutTheSampleConvertedAtTheCommand) {
  use("adc@8:3=0xABC");
  transfer(8, false, {0x8C}, 1);                          // channel 3
  ASSERT_TRUE(hwsim::test::set_adc_sample(8, 3, 0x123));  // too late for this conversion
  EXPECT_EQ(transfer(8, true, {}, 1), std::vector<uint8_t>{0xAB});
  // A 12-bit sample is sent left-aligned in two bytes, 0xABC as 0xAB 0xC0. The position carries
  // over between reads: the one above took the high byte, so this one starts with the low byte and
  // then repeats the pair.
  EXPECT_EQ(transfer(8, true, {}, 3), (std::vector<uint8_t>{0xC0, 0xAB, 0xC0}));
  transfer(8, false, {0x8C}, 1);
  EXPECT_EQ(transfer(8, true, {}, 2), (std::vector<uint8_t>{0x12, 0x30}));
  transfer(8, false, {0x84}, 1);  // not a channel command
  EXPECT_EQ(transfer(8, true, {}, 2), (std::vector<uint8_t>{0, 0}));
  // Refused in turn: a channel above 7, a sample above 4095, and an address where no device sits.
  EXPECT_FALSE(hwsim::test::set_adc_sample(8, 8, 1));
  EXPECT_FALSE(hwsim::test::set_adc_sample(8, 0, 4096));
  EXPECT_FALSE(hwsim::test::set_adc_sample(9, 0, 1));
}

// The devices hang on BCM 2 and 3: with either line in another function they
// see no start, and the acknowledge bit reads as nobody's.
TEST_F(Bsc1Model, DevicesHearNothingUnlessBothLinesAreSdaAndScl) {
  struct {
    unsigned sda, scl;
  } const cases[] = {{INPUT, INPUT}, {INPUT, ALT0}, {ALT0, OUTPUT}, {ALT1, ALT0}, {ALT0, ALT1}};
  use("mem@0x50/stretch=2:1=0x11");
  for (const auto& c : cases) {
    set_function(SDA1, c.sda);
    set_function(SCL1, c.scl);
    hwsim::test::clear_events();
    transfer(0x50, false, {1, 0x22}, 2);
    // ERR comes without CLKT, though the device is set to stretch the clock: it heard no start, so
    // it holds nothing up.
    EXPECT_EQ(load(S) & (S_DONE | S_ERR | S_CLKT), S_DONE | S_ERR);
    EXPECT_EQ(transfer(0x50, true, {}, 1), std::vector<uint8_t>{});
    EXPECT_EQ(transactions(), (std::vector<Json>{R"({"addr":80,"dir":"w","data":[],"result":1})"_json,
                                                 R"({"addr":80,"dir":"r","data":[],"result":1})"_json}))
        << "SDA1 function " << c.sda << ", SCL1 function " << c.scl;
  }
  // The writes in the loop carried 0x22 for register 1, so 0x11 shows that none reached the
  // device. It answers again below once both lines are back on ALT0.
  EXPECT_EQ(hwsim::test::mem_register(0x50, 1), 0x11);
  set_function(SDA1, ALT0);
  set_function(SCL1, ALT0);
  transfer(0x50, false, {1}, 1);
  EXPECT_EQ(transfer(0x50, true, {}, 1), std::vector<uint8_t>{0x11});
}

TEST_F(Bsc1Model, ADeadControllerIgnoresEverything) {
  hwsim::test::set_bsc1_dead(true, S_ERR);
  store(DIV, 0x10);
  store(S, S_ERR);
  // While dead, S shows the status given above, and writing ones to it clears nothing.
  EXPECT_EQ(load(S), S_ERR);
  EXPECT_EQ(load(DIV), 0u);
  hwsim::test::set_bsc1_dead(false);
  // The 0x10 stored while the controller was dead is lost, and the divider reads as before.
  EXPECT_EQ(load(DIV), 0x5DCu);
}

TEST(Bsc1Devices, ListsThatParse) {
  EXPECT_TRUE(
      hwsim::test::set_i2c_devices("adc@8:0=2748,7=4095;mem@0x50/short=2/clkt=3/stretch=4/nack/busy=5:0xff=0x7f"));
  EXPECT_EQ(hwsim::test::mem_register(0x50, 0xFF), 0x7F);
  // Both ends of the address range, in decimal and in hex with a capital X: 0X7E is 126. A list
  // replaces the one before it as a whole.
  EXPECT_TRUE(hwsim::test::set_i2c_devices("mem@127;mem@0X7E;adc@0/clkt"));
  EXPECT_EQ(hwsim::test::mem_register(126, 0), 0);
  // An empty list is valid and leaves no device, so the mem at 127 is gone.
  EXPECT_TRUE(hwsim::test::set_i2c_devices(""));
  EXPECT_EQ(hwsim::test::mem_register(127, 0), -1);
}

TEST(Bsc1Devices, ListsThatDoNotParseLeaveTheBusAlone) {
  // `why` may be just a part of the message, as it is searched for within it. A trailing ';' makes
  // an empty last entry, which is refused although a wholly empty list is not.
  struct {
    const char* list;
    const char* why;
  } const cases[] = {
      {"adc", "'adc': no '@address'"},
      {"rom@8", "'rom@8': unknown device 'rom' (adc, mem, eeprom or tmp105)"},
      {"adc@128", "'adc@128': address '128' is not 0 to 127"},
      {"adc@0x", "'adc@0x': address '0x' is not 0 to 127"},
      {"adc@08x", "'adc@08x': address '08x' is not 0 to 127"},
      {"adc@8;", "'': no '@address'"},
      {"adc@8;mem@8", "'mem@8': a device already answers at 8"},
      {"adc@8:8=1", "'8=1' is not channel=sample (0 to 7, 0 to 4095)"},
      {"adc@8:0=4096", "'0=4096' is not channel=sample (0 to 7, 0 to 4095)"},
      {"adc@8:", "'' is not channel=sample (0 to 7, 0 to 4095)"},
      {"mem@0x50:256=0", "'256=0' is not register=byte (0 to 255, 0 to 255)"},
      {"mem@0x50:1", "'1' is not register=byte (0 to 255, 0 to 255)"},
      {"mem@0x50/slow", "unknown option 'slow'"},
      {"mem@0x50/short", "unknown option 'short'"},
      {"mem@0x50/nack=1", "unknown option 'nack=1'"},
      {"mem@0x50/busy", "unknown option 'busy' (nack, clkt, clkt=N, short=N, stretch=N, busy=US)"},
      {"mem@0x50/clkt=65536", "option 'clkt=65536' needs a count of 0 to 65535"},
      {"mem@0x50/stretch=-1", "option 'stretch=-1' needs a count"},
  };
  ASSERT_TRUE(hwsim::test::set_i2c_devices("mem@0x50:1=0x11"));
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(hwsim::test::set_i2c_devices(c.list, &why)) << c.list;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.list << ": " << why;
    EXPECT_NE(why.find("kind@address"), std::string::npos) << why;  // and how it should look
  }
  // Several of the refused lists name a mem at 0x50 without giving register 1 the value 0x11; had
  // one of them replaced the device, the cell would no longer hold it.
  EXPECT_EQ(hwsim::test::mem_register(0x50, 1), 0x11);
}

}  // namespace
