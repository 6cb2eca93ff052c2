// SPDX-License-Identifier: MIT
// Sketches built as the Arduino tools build them (tests/sketches/*.ino, with
// <Arduino.h> first and their functions declared), run on the virtual board
// with its devices, and judged from what crossed the UART, the trace and the
// device images.
#include <algorithm>
#include <chrono>
#include <cmath>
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

// A line's changes of one kind ("level" for an output, "input" for a driven
// input), in order.
struct Change {
  uint64_t t_us;
  int v;
};
std::vector<Change> changes_of(const std::vector<TraceEvent>& trace, const std::string& ev, int gpio) {
  std::vector<Change> changes;
  for (const TraceEvent& e : of_kind(trace, ev)) {
    if (e.num("gpio") == gpio) changes.push_back({e.t_us, static_cast<int>(e.num("v"))});
  }
  return changes;
}

uint64_t median(std::vector<uint64_t> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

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

// Sketches as an Uno user writes them, judged from what the board saw.
namespace uno {

// Board pins 2, 8, 11, 12 and 13 as BCM lines.
constexpr int PIN2 = 18, PIN8 = 27, PIN11 = 10, PIN12 = 9, PIN13 = 11;

TEST(UnoSketch, BlinkWithoutDelayTurnsTheLedOverEachInterval) {
  SketchRun run = run_sketch(BLINK_WITHOUT_DELAY_SKETCH, {}, "blink_without_delay");
  ASSERT_EQ(run.child.status, 0) << run.child.err;
  std::vector<Change> led = changes_of(run.trace, "level", PIN13);
  ASSERT_EQ(led.size(), 10u);
  std::vector<uint64_t> gaps;
  for (size_t i = 0; i < led.size(); ++i) {
    EXPECT_EQ(led[i].v, i % 2 == 0 ? 1 : 0) << "change " << i;
    if (i > 0) gaps.push_back(led[i].t_us - led[i - 1].t_us);
  }
  // 100 ms on the sketch's clock: a gap may read short by the rounding of
  // millis() and by a late write after a prompt one, or long on a busy
  // machine, but most are the interval.
  for (uint64_t gap : gaps) EXPECT_GE(gap, 90000u);
  EXPECT_LT(median(gaps), 130000u);
}

// A press whose contacts bounce, a glitch shorter than the debounce time,
// and a clean press: two presses, each taken once the level has settled.
TEST(UnoSketch, DebounceTakesEachPressOnceItHasSettled) {
  std::string stimulus = file_with("debounce.stim",
                                   "200ms pin2=1\n+2ms pin2=0\n+1ms pin2=1\n+3ms pin2=0\n+1ms pin2=1\n"
                                   "+400ms pin2=0\n+2ms pin2=1\n+1ms pin2=0\n"
                                   "+300ms pin2=1\n+5ms pin2=0\n"
                                   "+300ms pin2=1\n+300ms pin2=0\n");
  SketchRun run = run_sketch(DEBOUNCE_SKETCH, {{"HWBRIDGE_SIM_STIMULUS", stimulus}}, "debounce");
  ASSERT_EQ(run.child.status, 0) << run.child.err;
  EXPECT_EQ(run.child.out, "press 1, LED on\r\npress 2, LED off\r\n");

  // Each change comes while the button is held, a debounce time after the
  // press began: the first rise, and the clean press's (the last rise). A
  // busy machine may keep the sketch from seeing every bounce, never make
  // it see a level before it came.
  std::vector<Change> led = changes_of(run.trace, "level", PIN13);
  std::vector<Change> button = changes_of(run.trace, "input", PIN2);
  ASSERT_EQ(led.size(), 2u);
  ASSERT_FALSE(button.empty());
  auto last_rise = std::find_if(button.rbegin(), button.rend(), [](const Change& b) { return b.v == 1; });
  ASSERT_NE(last_rise, button.rend());
  const uint64_t pressed[] = {button.front().t_us, last_rise->t_us};
  for (size_t i = 0; i < led.size(); ++i) {
    auto last = std::find_if(button.rbegin(), button.rend(), [&](const Change& b) { return b.t_us < led[i].t_us; });
    ASSERT_NE(last, button.rend());
    EXPECT_EQ(last->v, 1) << "the LED turned at " << led[i].t_us << " with the button released";
    EXPECT_GE(led[i].t_us, pressed[i] + 49000) << "the LED turned within the debounce time";
  }
}

// Handlers fire on the stimulus's edges through the board's own sysfs
// server, which needs FUSE.
TEST(UnoSketch, InterruptCountsEachFallingEdge) {
  if (!hwbtest::BOARD_SERVES_SYSFS) GTEST_SKIP() << "the board was built without its sysfs server";
  std::string stimulus = file_with("presses.stim",
                                   "1s pin2=0\n+100ms pin2=1\n+100ms pin2=0\n+5ms pin2=1\n"
                                   "+200ms pin2=0\n+100ms pin2=1\n");
  SketchRun run = run_sketch(PRESS_COUNTER_SKETCH, {{"HWBRIDGE_SIM_STIMULUS", stimulus}}, "press_counter");
  const std::string no_fuse = "hwbridge-sim: pin-change callbacks will not fire: ";
  if (run.child.err.rfind(no_fuse, 0) == 0 && !hwbtest::fuse_required()) GTEST_SKIP() << run.child.err;
  ASSERT_EQ(run.child.status, 0) << run.child.err;
  EXPECT_EQ(run.child.out, "presses: 1\r\npresses: 2\r\npresses: 3\r\n");
}

// What a 74HC595 on the three lines shows at each rise of its latch: it
// shifts the data line in at each rise of its clock.
std::vector<int> shown_by_595(const std::vector<TraceEvent>& trace, int data, int clock, int latch) {
  std::map<int, int> levels = {{data, 0}, {clock, 0}, {latch, 0}};
  int shifted = 0;
  std::vector<int> shown;
  for (const TraceEvent& e : of_kind(trace, "level")) {
    auto line = levels.find(static_cast<int>(e.num("gpio")));
    if (line == levels.end()) continue;
    bool rising = line->second == 0 && e.num("v") == 1;
    line->second = static_cast<int>(e.num("v"));
    if (rising && line->first == clock) shifted = ((shifted << 1) | levels[data]) & 0xFF;
    if (rising && line->first == latch) shown.push_back(shifted);
  }
  return shown;
}

TEST(UnoSketch, ShiftOutFillsA595ThatTheLatchShows) {
  SketchRun run = run_sketch(SHIFT_REGISTER_SKETCH, {}, "shift_register");
  ASSERT_EQ(run.child.status, 0) << run.child.err;
  EXPECT_EQ(run.child.out, "1\r\n10\r\n100\r\n10000000\r\n10101010\r\n1010101\r\n11110000\r\n");
  // 0x03 least significant bit first shows reversed.
  EXPECT_EQ(shown_by_595(run.trace, PIN11, PIN12, PIN8),
            (std::vector<int>{0x01, 0x02, 0x04, 0x80, 0xAA, 0x55, 0xF0, 0xC0, 0x00}));
}

// Pin 2's wave comes from the PWM block: each analogWrite is one change of
// what the line carries, 0 and 255 steady levels as on an Uno.
TEST(UnoSketch, FadeStepsThePwmWaveUpAndDown) {
  SketchRun run = run_sketch(FADE_SKETCH, {}, "fade");
  ASSERT_EQ(run.child.status, 0) << run.child.err;
  std::vector<int> expected;
  for (int b = 0; b < 255; b += 15) expected.push_back(b);
  for (int b = 255; b >= 0; b -= 15) expected.push_back(b);
  std::vector<int> levels;
  for (const TraceEvent& e : of_kind(run.trace, "pwm")) {
    if (e.num("gpio") != PIN2) continue;
    if (e.num("v") >= 0) {
      levels.push_back(255 * static_cast<int>(e.num("v")));
    } else {
      EXPECT_EQ(e.num("period_ns"), 2000000) << "not a 500 Hz wave: " << e;
      EXPECT_EQ(e.num("ms"), 1) << e;
      levels.push_back(static_cast<int>(std::lround(255.0 * e.num("high_ns") / e.num("period_ns"))));
    }
  }
  EXPECT_EQ(levels, expected);
}

// Pin 8's tone comes from a thread: each note is a burst of edges, each high
// at least its half period and no more periods than the note's length holds
// (what holds however late a busy machine runs the thread: it makes no
// period up, so a late one sounds low, never high).
TEST(UnoSketch, MelodySoundsEachNoteAtItsPitch) {
  SketchRun run = run_sketch(MELODY_SKETCH, {}, "melody");
  ASSERT_EQ(run.child.status, 0) << run.child.err;
  EXPECT_EQ(run.child.out,
            "262 Hz 250 ms\r\n330 Hz 250 ms\r\n392 Hz 500 ms\r\n0 Hz 250 ms\r\n440 Hz 250 ms\r\n349 Hz 375 ms\r\n"
            "294 Hz 500 ms\r\n");
  struct Note {
    int hz, ms;
  };
  const Note notes[] = {{262, 250}, {330, 250}, {392, 500}, {440, 250}, {349, 375}, {294, 500}};

  // Bursts: the notes are 75 ms apart at least, a period 4 ms at most.
  struct Burst {
    std::vector<uint64_t> rises, highs;
  };
  std::vector<Burst> bursts;
  std::vector<Change> edges = changes_of(run.trace, "level", PIN8);
  for (size_t i = 0; i < edges.size(); ++i) {
    if (edges[i].v != 1) continue;
    if (bursts.empty() || edges[i].t_us - bursts.back().rises.back() > 40000) bursts.emplace_back();
    bursts.back().rises.push_back(edges[i].t_us);
    if (i + 1 < edges.size()) bursts.back().highs.push_back(edges[i + 1].t_us - edges[i].t_us);
  }
  ASSERT_EQ(bursts.size(), std::size(notes));
  for (size_t n = 0; n < bursts.size(); ++n) {
    const Note& note = notes[n];
    Burst& burst = bursts[n];
    ASSERT_GE(burst.rises.size(), 10u) << note.hz << " Hz";
    burst.highs.pop_back();  // the note's end may cut the last
    double period_us = 1e6 / note.hz;
    EXPECT_LE(burst.rises.size(), note.ms * note.hz / 1000 + 1u) << note.hz << " Hz";
    EXPECT_GE(*std::min_element(burst.highs.begin(), burst.highs.end()), period_us / 2 - 1) << note.hz << " Hz";
  }
}

// A digitalWrite ends the wave that analogWrite gave a pin, from the PWM
// block or a thread, and sets the level, a digitalRead ends it low; a tone
// sounds on.
TEST(UnoSketch, DigitalWriteEndsAnalogWritesWaveButNotATone) {
  SketchRun run = run_sketch(PWM_OFF_SKETCH, {}, "pwm_off");
  ASSERT_EQ(run.child.status, 0) << run.child.err;
  std::vector<Change> marker = changes_of(run.trace, "level", PIN13);
  ASSERT_EQ(marker.size(), 1u);
  uint64_t written = marker[0].t_us;  // the three writes came before it

  struct Line {
    const char* what;
    int gpio;
    int level;  // at the marker, -1 for a wave
  };
  for (const Line& line : {Line{"pin 2 from the PWM block", PIN2, 1}, Line{"pin 9 from a thread", 22, 0},
                           Line{"pin 3 read", 23, 0}, Line{"the tone on pin 8", PIN8, -1}}) {
    SCOPED_TRACE(line.what);
    int level = -1, function = -1;
    size_t after = 0;
    for (const TraceEvent& e : run.trace) {
      if (e.num("gpio") != line.gpio) continue;
      if (e.ev == "fsel" && e.t_us <= written) function = static_cast<int>(e.num("fn"));
      if (e.ev != "level") continue;
      if (e.t_us <= written) level = static_cast<int>(e.num("v"));
      if (e.t_us > written) ++after;
    }
    if (line.level < 0) {
      EXPECT_GT(after, 20u) << "the tone stopped";
    } else {
      EXPECT_EQ(function, 1) << "not a plain output";
      EXPECT_EQ(level, line.level);
      EXPECT_EQ(after, 0u) << "the wave went on";
    }
  }
}

TEST(UnoSketch, AsciiTableThenSerialInputWithATimeOut) {
  std::string stimulus = file_with("ascii.stim", "300ms uart \"42 ada lovelace\\n\"\n");
  SketchRun run = run_sketch(ASCII_TABLE_SKETCH,
                             {{"HWBRIDGE_SIM_UART_PEER", "silent"}, {"HWBRIDGE_SIM_STIMULUS", stimulus}}, "ascii");
  ASSERT_EQ(run.child.status, 0) << run.child.err;
  EXPECT_EQ(uart_received(run.trace),
            "ASCII table\r\n"
            "!, dec: 33, hex: 21, oct: 41, bin: 100001\r\n"
            "\", dec: 34, hex: 22, oct: 42, bin: 100010\r\n"
            "#, dec: 35, hex: 23, oct: 43, bin: 100011\r\n"
            "$, dec: 36, hex: 24, oct: 44, bin: 100100\r\n"
            "number and name?\r\n"
            "42 squared is 1764, hello ADA LOVELACE (12)\r\n"
            "another number?\r\n"
            "got 0 after the time-out\r\n");
}

}  // namespace uno

}  // namespace
