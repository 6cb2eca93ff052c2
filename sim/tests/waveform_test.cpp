// SPDX-License-Identifier: MIT
// A program that toggles a pin leaves the matching events in its trace and a
// VCD waveform of the same changes; the buses' lanes in the waveform run at
// the configured rates and decode, with sigrok's decoders, to the bytes the
// trace shows.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "child.h"
#include "gtest/gtest.h"
#include "trace_fields.h"
#include "trace_file.h"
#include "vcd_file.h"

namespace {

TEST(Waveform, BlinkLeavesTraceAndVcd) {
  std::string trace = hwbtest::temp_path("trace.jsonl");
  std::string vcd = hwbtest::temp_path("blink.vcd");
  hwbtest::ChildResult r = hwbtest::run_child(BLINK_PATH, {{"HWBRIDGE_SIM_TRACE", trace}, {"HWBRIDGE_SIM_VCD", vcd}});
  ASSERT_EQ(r.status, 0) << r.err;

  std::vector<hwsim::TraceEvent> events = hwbtest::read_trace(trace);
  ASSERT_EQ(events.size(), 7u);
  EXPECT_EQ(hwbtest::fields(events[0], {"ev", "gpio", "fn"}), R"({"ev":"fsel","gpio":22,"fn":1})"_json);
  std::vector<std::pair<long long, int>> changes;  // (t_us, level) of line 22
  for (size_t i = 1; i < events.size(); ++i) {
    EXPECT_EQ(events[i].ev, "level");
    EXPECT_EQ(events[i].num("gpio"), 22);
    changes.emplace_back(events[i].num("t_us"), static_cast<int>(events[i].num("v")));
    EXPECT_EQ(changes.back().second, i % 2);  // 1, 0, 1, 0, ...
  }
  for (size_t i = 1; i < changes.size(); ++i) {
    long long gap = changes[i].first - changes[i - 1].first;
    EXPECT_GE(gap, 200000);
    EXPECT_LT(gap, 400000);
  }

  // The waveform: a header, then "#<t>" and "<level>g22" for every change, at
  // the same times as the trace (in ns).
  std::ifstream in(vcd);
  std::stringstream text;
  text << in.rdbuf();
  std::string body = text.str();
  EXPECT_NE(body.find("$timescale 1ns $end"), std::string::npos);
  EXPECT_NE(body.find("$var wire 1 g22 pin9_bcm22 $end"), std::string::npos);
  EXPECT_NE(body.find("$var wire 1 g11 pin13_bcm11_sclk $end"), std::string::npos);
  EXPECT_NE(body.find("$var wire 1 g2 gpio2_sda1 $end"), std::string::npos);
  size_t at = body.find("$enddefinitions $end");
  ASSERT_NE(at, std::string::npos);
  at = body.find("$end\n", body.find("$dumpvars", at)) + 5;
  std::istringstream rest(body.substr(at));
  std::string time, value;
  for (const auto& [t, level] : changes) {
    ASSERT_TRUE(std::getline(rest, time) && std::getline(rest, value));
    EXPECT_EQ(time, "#" + std::to_string(t * 1000));
    EXPECT_EQ(value, std::to_string(level) + "g22");
  }
  EXPECT_FALSE(std::getline(rest, time));
}

}  // namespace

namespace {

// sigrok-cli's decoder on the waveform: the annotation texts it prints, one
// per line, without the "decoder-1: " before each.
std::vector<std::string> decode(const std::string& vcd, const std::string& decoder, const std::string& classes) {
  // Idle stretches shrink to 2 ms: shorter than none of a frame's bits at 9600 baud or more.
  std::string command = std::string(SIGROK_CLI_PATH) + " -I vcd:compress=2000000 -i '" + vcd + "' -P " + decoder +
                        " -A " + decoder.substr(0, decoder.find(':')) + "=" + classes + " 2>&1";
  std::vector<std::string> lines;
  std::FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return lines;
  }
  char line[256];
  while (std::fgets(line, sizeof line, out) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    size_t colon = text.find(": ");
    lines.push_back(colon == std::string::npos ? text : text.substr(colon + 2));
  }
  EXPECT_EQ(pclose(out), 0) << command;
  return lines;
}

std::string hex(int byte) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", byte);
  return buf;
}

std::vector<std::string> hex(const std::vector<int>& bytes) {
  std::vector<std::string> texts;
  for (int b : bytes) texts.push_back(hex(b));
  return texts;
}

// The bytes of every event of a kind, one after the other; for spi events
// those of one chip select.
std::vector<int> bytes_of(const std::vector<hwsim::TraceEvent>& events, const std::string& ev, const char* key,
                          long long cs = -1) {
  std::vector<int> all;
  for (const auto& e : events) {
    if (e.ev != ev || (cs >= 0 && e.num("cs") != cs)) continue;
    std::vector<int> some = e.array(key);
    all.insert(all.end(), some.begin(), some.end());
  }
  return all;
}

// What sigrok's i2c decoder shows for the transactions of the trace.
std::vector<std::string> i2c_story(const std::vector<hwsim::TraceEvent>& events) {
  std::vector<std::string> story;
  std::vector<hwsim::TraceEvent> i2c;
  for (const auto& e : events) {
    if (e.ev == "i2c") i2c.push_back(e);
  }
  for (size_t i = 0; i < i2c.size(); ++i) {
    const auto& e = i2c[i];
    bool read = e.str("dir") == "r";
    story.push_back(e.fields.contains("rs") ? "Start repeat" : "Start");
    story.push_back(std::string(read ? "Address read: " : "Address write: ") + hex(static_cast<int>(e.num("addr"))));
    story.push_back(e.num("result") == 1 ? "NACK" : "ACK");
    std::vector<int> data = e.array("data");
    for (size_t k = 0; k < data.size(); ++k) {
      story.push_back(std::string(read ? "Data read: " : "Data write: ") + hex(data[k]));
      story.push_back(read && k + 1 == data.size() ? "NACK" : "ACK");
    }
    if (i + 1 == i2c.size() || !i2c[i + 1].fields.contains("rs")) story.push_back("Stop");
  }
  return story;
}

// The shortest time between two changes of each signal of the waveform, by name.
std::map<std::string, uint64_t> shortest_gaps(const std::string& vcd) {
  std::map<std::string, uint64_t> shortest;
  for (const auto& [name, changes] : hwbtest::read_vcd(vcd).changes) {
    for (size_t i = 1; i < changes.size(); ++i) {
      uint64_t gap = changes[i].first - changes[i - 1].first;
      shortest[name] = shortest.count(name) != 0 ? std::min(shortest[name], gap) : gap;
    }
  }
  return shortest;
}

// One run of a program that uses every bus, with its trace and waveform.
class BusLanes : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    trace_ = hwbtest::temp_path("buses.jsonl");
    vcd_ = hwbtest::temp_path("buses.vcd");
    run_ = hwbtest::run_child(BUSES_CHILD_PATH, {{"HWBRIDGE_SIM_TRACE", trace_},
                                                 {"HWBRIDGE_SIM_VCD", vcd_},
                                                 {"HWBRIDGE_SIM_UART_PEER", "loopback"},
                                                 {"HWBRIDGE_SIM_I2C", "eeprom@0x50;tmp105@0x48:0=0x1900"},
                                                 {"HWBRIDGE_SIM_SPI", "flash@0:0x10=0x41,0x11=0x42;adc@1:1=700"}});
  }
  void SetUp() override {
    ASSERT_EQ(run_.status, 0) << run_.err;
    EXPECT_EQ(run_.out, "Hi!\n");
  }

  static std::string trace_, vcd_;
  static hwbtest::ChildResult run_;
};
std::string BusLanes::trace_, BusLanes::vcd_;
hwbtest::ChildResult BusLanes::run_;

TEST_F(BusLanes, RunAtTheConfiguredRates) {
  // SCLK half periods of 250 MHz / CDIV 128, SCL of 150 MHz / DIV 1500, bits of 115200 baud.
  std::map<std::string, uint64_t> gaps = shortest_gaps(vcd_);
  EXPECT_EQ(gaps["spi_sclk"], 256u);
  EXPECT_EQ(gaps["spi_mosi"], 512u);
  EXPECT_EQ(gaps["i2c_scl"], 5000u);
  EXPECT_EQ(gaps["uart_txd"], 8680u);
  EXPECT_EQ(gaps["uart_rxd"], 8680u);
}

TEST_F(BusLanes, DecodeToTheBytesTheProgramMoved) {
  if (std::string(SIGROK_CLI_PATH).empty()) {
    if (std::getenv("HWBRIDGE_TEST_REQUIRE_SIGROK") != nullptr) FAIL() << "sigrok-cli is required here";
    GTEST_SKIP() << "sigrok-cli not installed: the bus lanes are not decoded";
  }
  std::vector<hwsim::TraceEvent> events = hwbtest::read_trace(trace_);

  // SPI: mode 0 on CE0, mode 3 with an active-high CE1; each decoder sees only its chip select.
  std::vector<int> flash_in = bytes_of(events, "spi", "in", 0);
  ASSERT_EQ(flash_in, (std::vector<int>{0, 0x20, 0x20, 0x14, 0, 0, 0, 0, 0x41, 0x42}));
  const std::string flash = "spi:clk=spi_sclk:mosi=spi_mosi:miso=spi_miso:cs=spi_ce0";
  EXPECT_EQ(decode(vcd_, flash, "mosi-data"), hex(bytes_of(events, "spi", "out", 0)));
  EXPECT_EQ(decode(vcd_, flash, "miso-data"), hex(flash_in));
  const std::string adc =
      "spi:clk=spi_sclk:mosi=spi_mosi:miso=spi_miso:cs=spi_ce1:cpol=1:cpha=1:cs_polarity=active-high";
  EXPECT_EQ(decode(vcd_, adc, "mosi-data"), (std::vector<std::string>{"01", "90", "00"}));
  EXPECT_EQ(decode(vcd_, adc, "miso-data"), hex(bytes_of(events, "spi", "in", 1)));

  // I2C: writes, a read, a repeated start, a NACK, at the divider's 100 kHz.
  std::vector<std::string> story = i2c_story(events);
  ASSERT_EQ(std::count(story.begin(), story.end(), "Start repeat"), 1);
  ASSERT_EQ(std::count(story.begin(), story.end(), "NACK"), 3);  // two reads' ends, one absent address
  std::vector<std::string> seen;
  for (const std::string& s :
       decode(vcd_, "i2c:scl=i2c_scl:sda=i2c_sda",
              "start:repeat-start:stop:ack:nack:address-read:address-write:data-read:data-write")) {
    if (s != "Read" && s != "Write") seen.push_back(s);  // the R/W bit, shown beside the address
  }
  EXPECT_EQ(seen, story);

  // UART: TXD carries what the program sent, RXD what the peer sent back, at 115200 baud 8N1.
  std::vector<int> sent = bytes_of(events, "uart_rx", "data");
  ASSERT_EQ(sent, (std::vector<int>{'H', 'i', '!', '\n'}));
  EXPECT_EQ(decode(vcd_, "uart:rx=uart_txd:baudrate=115200", "rx-data"), hex(sent));
  EXPECT_EQ(decode(vcd_, "uart:rx=uart_rxd:baudrate=115200", "rx-data"), hex(bytes_of(events, "uart_tx", "data")));
}

// Chip selects that the program drives as GPIO lines: each line's falls and
// rises lie around the bits moved between them, so a decoder that takes the
// line as its chip select finds that flash's bytes and no other's. Board pin
// 10 carries CE0 while in its SPI function, its GPIO level after.
TEST(Waveform, ChipSelectsOnGpioLinesFrameTheirBytes) {
  if (std::string(SIGROK_CLI_PATH).empty()) {
    if (std::getenv("HWBRIDGE_TEST_REQUIRE_SIGROK") != nullptr) FAIL() << "sigrok-cli is required here";
    GTEST_SKIP() << "sigrok-cli not installed: the bus lanes are not decoded";
  }
  std::string trace = hwbtest::temp_path("own-select.jsonl");
  std::string vcd = hwbtest::temp_path("own-select.vcd");
  hwbtest::ChildResult r = hwbtest::run_child(
      OWN_SELECT_CHILD_PATH, {{"HWBRIDGE_SIM_TRACE", trace},
                              {"HWBRIDGE_SIM_VCD", vcd},
                              {"HWBRIDGE_SIM_SPI", "flash@gpio8:0x10=0x41;flash@gpio25/id=0x20BA18:0x11=0x62"}});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<hwsim::TraceEvent> events = hwbtest::read_trace(trace);
  const hwsim::TraceEvent ce0 = hwbtest::read_trace(trace, "spi").front();
  struct {
    const char* line;
    long long gpio;
    std::vector<int> out, in;  // what the line carried as the controller's CE0
  } const selects[] = {
      {"pin10_bcm8_ce0", 8, ce0.array("out"), ce0.array("in")},
      {"pin5_bcm25", 25, {}, {}},
  };
  for (const auto& c : selects) {
    std::vector<int> out = c.out, in = c.in;
    for (const auto& e : events) {
      if (e.ev != "spi_gpio" || e.num("gpio") != c.gpio) continue;
      std::vector<int> o = e.array("out"), i = e.array("in");
      out.insert(out.end(), o.begin(), o.end());
      in.insert(in.end(), i.begin(), i.end());
    }
    ASSERT_EQ(in.size(), c.out.size() + 10) << c.line;
    const std::string decoder = std::string("spi:clk=spi_sclk:mosi=spi_mosi:miso=spi_miso:cs=") + c.line;
    EXPECT_EQ(decode(vcd, decoder, "mosi-data"), hex(out)) << c.line;
    EXPECT_EQ(decode(vcd, decoder, "miso-data"), hex(in)) << c.line;
  }
}

// A PWM channel's waves are drawn edge for edge on its lane and on board pin
// 2 (BCM 18 in ALT5), at the block's exact period and high time: 64/255 of
// 2 ms, 440 Hz, then a 1 kHz tone of 100 ms, after which the pin is a low
// output. A wave shorter than three periods (one that the next replaced at
// once) is left out of the runs.
TEST(Waveform, PwmWavesAreDrawnEdgeForEdge) {
  std::string vcd = hwbtest::temp_path("waves.vcd");
  hwbtest::ChildResult r = hwbtest::run_child(WAVES_CHILD_PATH, {{"HWBRIDGE_SIM_VCD", vcd}});
  ASSERT_EQ(r.status, 0) << r.err;
  hwbtest::Vcd waves = hwbtest::read_vcd(vcd);
  for (const char* name : {"pin2_bcm18", "pwm0"}) {
    const auto& changes = waves.changes[name];
    std::vector<std::pair<uint64_t, uint64_t>> runs;  // (high, period), each once
    std::vector<std::pair<uint64_t, uint64_t>> pulses;
    for (size_t i = 0; i + 2 < changes.size(); ++i) {
      if (changes[i].second != 1) continue;
      pulses.emplace_back(changes[i + 1].first - changes[i].first, changes[i + 2].first - changes[i].first);
    }
    for (size_t i = 0; i < pulses.size(); ++i) {
      size_t n = 1;
      while (i + n < pulses.size() && pulses[i + n] == pulses[i]) ++n;
      if (n >= 3) runs.push_back(pulses[i]);
      i += n - 1;
    }
    std::vector<std::pair<uint64_t, uint64_t>> expected = {{501666, 2000000}, {1135833, 2272500}, {500000, 1000000}};
    // The last wave, 128/255 of 2 ms, lasts until the program has gone: a
    // run of its own when the end took three of its periods (a loaded
    // machine, qemu-arm).
    if (runs.size() == expected.size() + 1) expected.emplace_back(1004166, 2000000);
    EXPECT_EQ(runs, expected) << name;
    ASSERT_FALSE(changes.empty()) << name;
    EXPECT_EQ(changes.back().second, 0) << name;
  }
}

// A bus pin in its ALT0 function carries its lane: each edge of the lane is
// on the header line too, at the same time, up to the last transfer before
// the pin left ALT0. SPI.end gives the SPI pins back to the GPIO, whose level
// (0) their lines show from then on; the I2C pins stay with the bus.
TEST_F(BusLanes, HeaderLinesShowTheBusTheirPinsCarry) {
  hwbtest::Vcd vcd = hwbtest::read_vcd(vcd_);
  struct {
    const char* lane;
    const char* line;
    int last;
  } const pins[] = {{"spi_sclk", "pin13_bcm11_sclk", 0}, {"spi_mosi", "pin11_bcm10_mosi", 0},
                    {"spi_miso", "pin12_bcm9_miso", 0},  {"spi_ce0", "pin10_bcm8_ce0", 0},
                    {"spi_ce1", "gpio7_ce1", 0},         {"i2c_scl", "gpio3_scl1", 1},
                    {"i2c_sda", "gpio2_sda1", 1}};
  for (const auto& p : pins) {
    const auto& lane = vcd.changes[p.lane];
    const auto& line = vcd.changes[p.line];
    ASSERT_FALSE(lane.empty()) << p.lane;
    EXPECT_NE(std::search(line.begin(), line.end(), lane.begin(), lane.end()), line.end())
        << p.line << " does not carry " << p.lane;
    ASSERT_FALSE(line.empty()) << p.line;
    EXPECT_EQ(line.back().second, p.last) << p.line;
  }
}

// The bytes still ahead of the clock are held as bytes: sent at once, a
// megabyte lies 91 s ahead at 115200 baud, and as edges it took most of a
// gigabyte. Every frame is written, time never going back.
TEST(Waveform, AMegabyteAheadOfTheClockIsHeldInLittleMemory) {
  std::string vcd = hwbtest::temp_path("flood.vcd");
  hwbtest::ChildResult r = hwbtest::run_child(
      SERIAL_CHILD_PATH, {{"HWBRIDGE_SIM_UART_PEER", "silent"}, {"HWBRIDGE_SIM_VCD", vcd}}, {"flood"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out, "main\nsent=1048576\n");
  EXPECT_LT(r.max_rss_kib, 64 * 1024);

  std::istringstream text(hwbtest::read_file(vcd));
  uint64_t last = 0;
  size_t falls = 0;
  int level = 1;
  for (std::string line; std::getline(text, line);) {
    if (line[0] == '#') {
      uint64_t t = std::stoull(line.substr(1));
      ASSERT_GE(t, last) << "time goes back";
      last = t;
    } else if (line == "0b7" || line == "1b7") {  // uart_txd
      falls += level == 1 && line[0] == '0';
      level = line[0] - '0';
    }
  }
  EXPECT_EQ(falls, 1u << 20) << "a zero byte's frame has one falling edge, its start bit";
  EXPECT_EQ(level, 1);
}

// What the board's clock has passed is in the file, though the program ends
// with an _exit that runs nothing of the board's end: its last line, sent a
// second before.
TEST(Waveform, BitsTheClockHasPassedSurviveAnExit) {
  if (std::string(SIGROK_CLI_PATH).empty()) {
    if (std::getenv("HWBRIDGE_TEST_REQUIRE_SIGROK") != nullptr) FAIL() << "sigrok-cli is required here";
    GTEST_SKIP() << "sigrok-cli not installed: the UART lane is not decoded";
  }
  std::string vcd = hwbtest::temp_path("exit.vcd");
  hwbtest::ChildResult r =
      hwbtest::run_child(SERIAL_CHILD_PATH, {{"HWBRIDGE_SIM_UART_PEER", "silent"}, {"HWBRIDGE_SIM_VCD", vcd}},
                         {"last-line", "sleep-_exit"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(decode(vcd, "uart:rx=uart_txd:baudrate=115200", "rx-data"), hex({'A', 'T', '\r', '\n'}));
}

// A trace or waveform that takes nothing (a full disk, a FIFO that no process
// reads) is said once, naming its variable; the program goes on, and a FIFO
// does not hold it before main.
TEST(Waveform, AFileThatCannotBeWrittenIsSaidOnce) {
  std::string fifo = hwbtest::temp_path("unread.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path, why;
  } files[] = {{"/dev/full", "No space left on device"}, {fifo, "no process reads the FIFO"}};
  for (const auto& file : files) {
    for (std::string variable : {"HWBRIDGE_SIM_TRACE", "HWBRIDGE_SIM_VCD"}) {
      hwbtest::ChildResult r = hwbtest::run_child(
          BUSES_CHILD_PATH, {{variable, file.path}, {"HWBRIDGE_SIM_UART_PEER", "loopback"}}, {}, {}, 30);
      EXPECT_EQ(r.status, 0) << variable << " " << file.path;
      EXPECT_EQ(r.out, "Hi!\n") << variable << " " << file.path;
      EXPECT_EQ(r.err, "hwbridge-sim: " + variable + ": cannot write '" + file.path + "': " + file.why +
                           "; nothing more is written to it\n");
    }
  }
}

// A record on a pipe whose reader goes away: the write that finds it closed
// is said once, as a full disk is, and the program goes on. Its own SIGPIPE
// is left as it was: its write to a closed pipe of its own still ends it.
TEST(Waveform, APipeWhoseReaderClosesIsSaidOnce) {
  for (std::string variable : {"HWBRIDGE_SIM_TRACE", "HWBRIDGE_SIM_VCD"}) {
    std::string record = hwbtest::temp_path("record.fifo"), control = hwbtest::temp_path("control.fifo");
    ASSERT_EQ(mkfifo(record.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(control.c_str(), 0600), 0);
    int reader = open(record.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int press = open(control.c_str(), O_RDWR | O_CLOEXEC);  // what it holds waits there for the board
    ASSERT_GE(reader, 0);
    ASSERT_GE(press, 0);
    hwbtest::ChildResult r;
    std::thread child([&] {
      r = hwbtest::run_child(RECORDS_CHILD_PATH, {{variable, record}, {"HWBRIDGE_SIM_CONTROL", control}}, {"wait"});
    });
    // The record's first bytes (the trace's first line, the waveform's
    // header), then no reader: the press that follows is written to none.
    pollfd first{reader, POLLIN, 0};
    EXPECT_EQ(poll(&first, 1, 60000), 1) << variable;
    close(reader);
    EXPECT_EQ(write(press, "pin11=1\n", 8), 8);
    child.join();
    close(press);
    EXPECT_EQ(r.status, 128 + SIGPIPE) << variable;
    EXPECT_EQ(r.out, "main goes on\n") << variable;
    EXPECT_EQ(r.err, "hwbridge-sim: " + variable + ": cannot write '" + record +
                         "': Broken pipe; nothing more is written to it\n");
  }
}

// Transfers far ahead of a slow clock, all alike, are held as one: at the
// slowest SPI clock each takes 2.5 ms on the bus, so 80000 lie over three
// minutes ahead. Held apart, the last 40000 took 9 MB more; held as one,
// nothing grows but what a sanitizer's own stacks may add.
TEST(Waveform, AlikeTransfersAheadOfASlowClockAreHeldAsOne) {
  std::string vcd = hwbtest::temp_path("slow.vcd");
  hwbtest::ChildResult r = hwbtest::run_child(RECORDS_CHILD_PATH, {{"HWBRIDGE_SIM_VCD", vcd}}, {"spi", "40000"});
  ASSERT_EQ(r.status, 0) << r.err;
  long grew = -1;
  ASSERT_EQ(std::sscanf(r.out.c_str(), "grew=%ld", &grew), 1) << r.out;
  EXPECT_LT(grew, 3 * 1024) << "KiB";
}

}  // namespace
