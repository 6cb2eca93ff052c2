// SPDX-License-Identifier: MIT
// Sketches built as the Arduino tools build them (tests/sketches/*.ino, with
// <Arduino.h> first and their functions declared), run on the virtual board
// with its devices, and judged from what crossed the UART, the trace and the
// device images.
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "gtest/gtest.h"
#include "sysfs_emulator.h"
#include "sysfs_gtest.h"
#include "trace_file.h"

namespace {

using hwbtest::read_trace;
using hwbtest::run_child;
using hwbtest::temp_path;
using hwsim::TraceEvent;

struct SketchRun {
  hwbtest::ChildResult child;
  std::vector<TraceEvent> trace;
};

// The sketch's serial port is its standard output unless `env` names a peer.
SketchRun run_sketch(const std::string& program, std::map<std::string, std::string> env, const std::string& name) {
  std::string trace = temp_path(name + ".jsonl");
  env["HWBRIDGE_SIM_TRACE"] = trace;
  if (env.count("HWBRIDGE_SIM_UART_PEER") == 0) env["HWBRIDGE_SIM_TTY"] = "/dev/stdout";
  SketchRun run{run_child(program, env), {}};
  run.trace = read_trace(trace);
  return run;
}

std::string file_with(const std::string& name, const std::string& text) {
  std::string path = temp_path(name);
  FILE* f = std::fopen(path.c_str(), "w");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return path;
}

std::vector<TraceEvent> of_kind(const std::vector<TraceEvent>& trace, const std::string& ev) {
  std::vector<TraceEvent> picked;
  for (const TraceEvent& e : trace) {
    if (e.ev == ev) picked.push_back(e);
  }
  return picked;
}

std::vector<int> bytes_of(const std::string& text) { return std::vector<int>(text.begin(), text.end()); }

// What the peer received, all of it.
std::string uart_received(const std::vector<TraceEvent>& trace) {
  std::string text;
  for (const TraceEvent& e : of_kind(trace, "uart_rx")) {
    for (int b : e.array("data")) text += static_cast<char>(b);
  }
  return text;
}

// Both ways to the bus: the registers, and i2c-dev on the kernel path, which
// tells no count of a write that the device cut short.
struct WirePath {
  const char* backend;
  const char* cut_short;
  friend void PrintTo(const WirePath& p, std::ostream* os) { *os << p.backend; }
};

class SketchWire : public testing::TestWithParam<WirePath> {};

TEST_P(SketchWire, TalksToAnEepromAndASensorAndReportsEachFailure) {
  std::string image = file_with("eeprom.bin", std::string(4096, '\xFF'));
  SketchRun run = run_sketch(WIRE_DEVICES_SKETCH,
                             {{"HWBRIDGE_BACKEND", GetParam().backend},
                              {"HWBRIDGE_SIM_I2C", "eeprom@0x50/busy=20000:image=" + image +
                                                       ";tmp105@0x48:0=0x1920;mem@0x51/clkt;mem@0x52/short=1"}},
                             std::string("wire-") + GetParam().backend);
  ASSERT_EQ(run.child.status, 0) << run.child.err;
  EXPECT_EQ(run.child.out,
            "config 0\r\ntemperature 25.125 C\r\nstore 0\r\nbusy 2\r\nstored 5 hello\r\nabsent 2\r\n"
            "absent read 0\r\nleft 0\r\nstretched 5\r\ncut short " +
                std::string(GetParam().cut_short) + "\r\ntoo long 1\r\n");

  // Each transmission is one transfer; the read-back joins its register
  // write by a repeated start; the 33 bytes never went out.
  std::vector<TraceEvent> i2c = of_kind(run.trace, "i2c");
  auto find = [&](int addr, const std::string& dir, const std::vector<int>& data) {
    for (const TraceEvent& e : i2c) {
      if (e.num("addr") == addr && e.str("dir") == dir && e.array("data") == data) return &e;
    }
    return static_cast<const TraceEvent*>(nullptr);
  };
  EXPECT_NE(find(0x48, "w", {1, 0x60}), nullptr) << "the configuration write was not one transfer";
  EXPECT_NE(find(0x48, "r", {0x19, 0x20}), nullptr);
  EXPECT_NE(find(0x50, "w", {0x00, 0x10, 'h', 'e', 'l', 'l', 'o'}), nullptr);
  const TraceEvent* readBack = find(0x50, "r", bytes_of("hello"));
  ASSERT_NE(readBack, nullptr);
  EXPECT_TRUE(readBack->fields.value("rs", false)) << "no repeated start: " << *readBack;
  for (const TraceEvent& e : i2c) EXPECT_LT(e.array("data").size(), 33u) << e;

  std::string cells = hwbtest::read_file(image);
  ASSERT_GE(cells.size(), 0x15u);
  EXPECT_EQ(cells.substr(0x10, 5), "hello");
}

INSTANTIATE_TEST_SUITE_P(Paths, SketchWire, testing::Values(WirePath{"registers", "4"}, WirePath{"kernel", "0"}),
                         [](const testing::TestParamInfo<WirePath>& info) { return std::string(info.param.backend); });

TEST(Sketch, SpiMovesBytesWithTheSketchsOwnChipSelectOnPinTen) {
  SketchRun run = run_sketch(SPI_BYTES_SKETCH, {{"HWBRIDGE_SIM_SPI", "loopback"}}, "spi");
  ASSERT_EQ(run.child.status, 0) << run.child.err;
  // The device echoes: every value comes back as it was sent, LSBFIRST too.
  EXPECT_EQ(run.child.out, "9F\r\n1234\r\n1\r\n2\r\n80\r\n1\r\n1234\r\nA5\r\n");

  struct Period {
    std::vector<int> out;
    int mode;
  };
  const Period expected[] = {
      {{0x9F}, 0},       {{0x12, 0x34}, 0}, {{0x01, 0x02, 0x80}, 0}, {{0x80}, 3},  // 0x01 least significant bit first
      {{0x2C, 0x48}, 3},                                                           // 0x34 then 0x12, each reversed
      {{0xA5}, 1},
  };
  std::vector<TraceEvent> spi = of_kind(run.trace, "spi");
  ASSERT_EQ(spi.size(), std::size(expected));
  for (size_t i = 0; i < spi.size(); ++i) {
    EXPECT_EQ(spi[i].array("out"), expected[i].out) << spi[i];
    EXPECT_EQ(spi[i].num("mode"), expected[i].mode) << spi[i];
  }

  // Pin 10 (CE0, BCM 8) is the sketch's output throughout: never given to
  // the controller, low around each group of transfers.
  for (const TraceEvent& e : of_kind(run.trace, "fsel")) {
    if (e.num("gpio") == 8) {
      EXPECT_NE(e.num("fn"), 4) << "CE0 went to the controller: " << e;
    }
    if (e.num("gpio") == 7) ADD_FAILURE() << "CE1 was touched: " << e;
  }
  int level = 1;
  size_t transfers = 0;
  for (const TraceEvent& e : run.trace) {
    if (e.ev == "level" && e.num("gpio") == 8) level = static_cast<int>(e.num("v"));
    if (e.ev == "spi") {
      ++transfers;
      EXPECT_EQ(level, 0) << "transfer " << transfers << " with the chip select high";
    }
  }
}

// The flash answers on the sketch's chip select, pin 10 (BCM 8) as a GPIO
// line.
TEST(Sketch, SpiTalksToAFlashOnTheSketchsChipSelect) {
  std::string image = file_with("flash.bin", std::string(1 << 20, '\xFF'));
  SketchRun run = run_sketch(SPI_FLASH_SKETCH, {{"HWBRIDGE_SIM_SPI", "flash@gpio8:image=" + image}}, "flash");
  ASSERT_EQ(run.child.status, 0) << run.child.err;
  EXPECT_EQ(run.child.out, "id 20 20 14\r\nread hwbridge\r\n");
  EXPECT_EQ(hwbtest::read_file(image).substr(0x1000, 8), "hwbridge");
}

TEST(Sketch, FunctionsAreDeclaredForTheWholeSketch) {
  SketchRun run = run_sketch(PROTOTYPES_SKETCH, {}, "prototypes");
  ASSERT_EQ(run.child.status, 0) << run.child.err;
  EXPECT_EQ(run.child.out, "26 42 int fake() {{\r\n");
}

TEST(Sketch, ANameOfItsOwnThatSpiWouldBringDoesNotClash) {
  SketchRun run = run_sketch(OWN_SPI_SKETCH, {}, "own_spi");
  ASSERT_EQ(run.child.status, 0) << run.child.err;
  // MISO (pin 12) reads low: the answer is the bits shifted in, all 0.
  EXPECT_EQ(run.child.out, "clock 166666\r\nanswer 0\r\n");
}

TEST(Sketch, SerialInputReachesSerialEventAndTimesOutOnTheClock) {
  std::string stimulus = file_with("serial.stim", "300ms uart \"12 3.25 hello world\\nabc;xxgo7\"\n");
  SketchRun run = run_sketch(SERIAL_INPUT_SKETCH,
                             {{"HWBRIDGE_SIM_UART_PEER", "silent"}, {"HWBRIDGE_SIM_STIMULUS", stimulus}}, "serial");
  ASSERT_EQ(run.child.status, 0) << run.child.err;
  static const char sent[] = "-1\r\n12 325 [hello world] abc 3 found 7 after the time-out\r\n\x01\x00\x02\x00";
  EXPECT_EQ(uart_received(run.trace), std::string(sent, sizeof sent - 1));
}

TEST(Sketch, CoreCallsBlinkTimeAPulseAndReadTheAnalogPins) {
  std::string stimulus = file_with("core.stim", "300ms pin2=1\n+200ms pin2=0\n");
  SketchRun run = run_sketch(
      CORE_CALLS_SKETCH, {{"HWBRIDGE_SIM_I2C", "adc@8:0=2748,3=4095"}, {"HWBRIDGE_SIM_STIMULUS", stimulus}}, "core");
  ASSERT_EQ(run.child.status, 0) << run.child.err;
  EXPECT_EQ(run.child.out, "pin 9 1\r\nA0 686\r\nA3 1023\r\npulse about 200 ms\r\nno pulse 0\r\n");

  // The built-in LED is board pin 13 (BCM 11): six changes, 50 ms apart. A
  // gap may read short by the rounding of millis() and by a delay between
  // the sketch's reading of the clock and its write of the pin.
  std::vector<uint64_t> changes;
  for (const TraceEvent& e : of_kind(run.trace, "level")) {
    if (e.num("gpio") == 11) changes.push_back(e.t_us);
  }
  ASSERT_EQ(changes.size(), 6u);
  for (size_t i = 1; i < changes.size(); ++i) EXPECT_GE(changes[i] - changes[i - 1], 40000u);
}

TEST(Sketch, HandlersWaitWhileInterruptsAreOff) {
  hwbtest::SysfsEmulator emulator;
  if (std::string why = start_or_why(emulator); !why.empty()) GTEST_SKIP() << why;
  constexpr unsigned BUTTON = 18;  // board pin 2
  std::thread presser([&] {
    for (int i = 0; i < 3; ++i) {
      if (!hwbtest::sysfs_wait_waiting(emulator.dir(), BUTTON)) return;
      hwbtest::sysfs_set_level(emulator.dir(), BUTTON, 1);
      if (!hwbtest::sysfs_wait_waiting(emulator.dir(), BUTTON)) return;
      hwbtest::sysfs_set_level(emulator.dir(), BUTTON, 0);
    }
  });
  SketchRun run = run_sketch(INTERRUPT_GATE_SKETCH, {{"HWBRIDGE_SIM_SYSFS", emulator.dir()}}, "gate");
  presser.join();
  ASSERT_EQ(run.child.status, 0) << run.child.err;
  EXPECT_EQ(run.child.out, "with interrupts off 0\r\nafter 3\r\n");
}

}  // namespace
