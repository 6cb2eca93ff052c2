// SPDX-License-Identifier: MIT
// hwbridge-timing on a trace of known events: the story, the diagram at a
// resolution of one microsecond and coarser, the window, the choice of
// lines, the bus lanes, and its answers to mistakes; traces it cannot take,
// and traces far larger than the window.
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <thread>

#include "child.h"
#include "gtest/gtest.h"
#include "sanitizer.h"
#include "trace_file.h"

namespace {

// A 3 us pulse on BCM 18 (board pin 2), an SPI and an I2C transfer, three
// edges within 2 us, then bytes on the UART.
constexpr const char* TRACE =
    R"({"t_us":100,"ev":"fsel","gpio":18,"fn":1}
{"t_us":120,"ev":"level","gpio":18,"v":1}
{"t_us":123,"ev":"level","gpio":18,"v":0}
{"t_us":130,"ev":"spi","cs":0,"mode":0,"out":[159,0],"in":[0,32],"pol":0}
{"t_us":135,"ev":"i2c","addr":72,"dir":"r","data":[25,0],"result":0,"rs":true}
not an event
{"t_us":140,"ev":"level","gpio":18,"v":1}
{"t_us":141,"ev":"level","gpio":18,"v":0}
{"t_us":142,"ev":"level","gpio":18,"v":1}
{"t_us":146,"ev":"uart_rx","data":[65,84,13]}
)";

class TimingTool : public testing::Test {
 protected:
  static void SetUpTestSuite() { std::ofstream(trace()) << TRACE; }
  static std::string trace() { return hwbtest::temp_dir() + "/timing.jsonl"; }

  static hwbtest::ChildResult run(std::vector<std::string> args) {
    args.push_back(trace());
    return hwbtest::run_child(HWBRIDGE_TIMING_PATH, {}, args);
  }
};

TEST_F(TimingTool, TellsAndDrawsAWindowAtOneMicrosecond) {
  auto r = run({"--from", "110us", "--to", "150us", "--resolution", "1us", "--pin", "2=led"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "  seconds since the board came up:\n"
            "    0.000120 s  pin 2 (led) high\n"
            "    0.000123 s  pin 2 (led) low  (held high 3 us)\n"
            "    0.000130 s  SPI on CE0, mode 0: out 9F 00, in 00 20\n"
            "    0.000135 s  I2C read from 0x48 (repeated start): 19 00\n"
            "    0.000140 s  pin 2 (led) high  (17 us after pin 2 fell)\n"
            "    0.000141 s  pin 2 (led) low  (held high 1 us)\n"
            "    0.000142 s  pin 2 (led) high  (1 us after pin 2 fell)\n"
            "    0.000146 s  program sent \"AT\\r\"  (no answer)\n"
            "\n"
            "  one column = 1us\n"
            "                        110us     120us     130us     140us     \n"
            "                        |.........|.........|.........|.........\n"
            "  pin 2 led                       ___                 _ ________\n"
            "  (BCM 18)              __________|  |________________|||       \n"
            "  SPI CE0 out                               9F 00               \n"
            "  SPI CE0 in                                00 20               \n"
            "  I2C                                            R48 19 00      \n"
            "  UART program->far                                         \"AT\\\n");
}

// A device on a GPIO chip select and the PWM block's waves, told in words.
TEST(TimingToolTraces, TellsChipSelectsOnGpioLinesAndPwmWaves) {
  std::string trace = hwbtest::temp_path("waves.jsonl");
  std::ofstream(trace) << R"({"t_us":10,"ev":"pwm","gpio":18,"channel":0,"period_ns":2000000,"high_ns":501666,"ms":1}
{"t_us":20,"ev":"spi_gpio","gpio":25,"out":[159,0],"in":[0,32]}
{"t_us":30,"ev":"pwm","gpio":18,"channel":0,"v":1}
{"t_us":40,"ev":"pwm","gpio":18,"channel":0,"wave":"off"}
)";
  auto r = hwbtest::run_child(HWBRIDGE_TIMING_PATH, {}, {"--resolution", "1us", "--pin", "2", trace});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("0.000010 s  pin 2 PWM 500.0 Hz, high 25.1%\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("0.000020 s  SPI on pin 5's chip select: out 9F 00, in 00 20\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("0.000030 s  pin 2 PWM steady high\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("0.000040 s  pin 2 PWM off (back to the GPIO)\n"), std::string::npos) << r.out;
}

TEST_F(TimingTool, CoarseColumnsMarkEdgesAndBursts) {
  // 10 us a column: one rise and fall in [120, 130), three edges in [140, 150).
  auto r =
      run({"--from", "110us", "--to", "0.15ms", "--resolution", "10us", "--no-events", "--no-buses", "--bcm", "18"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "  one column = 10us\n"
            "                        110u\n"
            "                        |...\n"
            "  pin 2                  | |\n"
            "  (BCM 18)              _|_|\n");
}

TEST_F(TimingTool, WithoutAWindowDrawsTheDrivenLinesOverTheWidth) {
  auto r = run({"--no-events", "--width", "16"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The last event at 146 us and a sixteenth more: 155 us in 16 columns of 10.
  EXPECT_EQ(r.out.substr(0, r.out.find("  SPI")),
            "  one column = 10us\n"
            "                        0         100us \n"
            "                        |.........|.....\n"
            "  pin 2                             | |_\n"
            "  (BCM 18)              ____________|_| \n");
}

// Lines the board drives into the program (a button): `input` events, drawn
// and told like the program's own outputs; the line's pull is told too.
TEST(TimingToolInputs, DrawsAndTellsAnInputLine) {
  std::string path = hwbtest::temp_dir() + "/inputs.jsonl";
  std::ofstream(path) << R"({"t_us":1,"ev":"pull","gpio":23,"pull":"down"}
{"t_us":2,"ev":"input","gpio":23,"v":1}
{"t_us":5,"ev":"input","gpio":23,"v":0}
)";
  auto r = hwbtest::run_child(HWBRIDGE_TIMING_PATH, {},
                              {"--to", "9us", "--resolution", "1us", "--no-buses", "--pin", "3=button", path});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "  seconds since the board came up:\n"
            "    0.000001 s  pin 3 (button) pull-down\n"
            "    0.000002 s  pin 3 (button) input high\n"
            "    0.000005 s  pin 3 (button) input low  (held high 3 us)\n"
            "\n"
            "  one column = 1us\n"
            "                        0        \n"
            "                        |........\n"
            "  pin 3 button            ___    \n"
            "  (BCM 23)              __|  |___\n");
}

TEST_F(TimingTool, HelpAndMistakes) {
  auto help = hwbtest::run_child(HWBRIDGE_TIMING_PATH, {}, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: hwbridge-timing [OPTION]... TRACE\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("--resolution TIME"), std::string::npos);

  struct {
    std::vector<std::string> args;
    const char* why;
  } const cases[] = {
      {{"--resolution", "0us"}, "--resolution: at least 1us"},
      {{"--resolution", "5 ms"}, "--resolution 5 ms: not a time such as 250us, 1.5ms or 2s"},
      {{"--to", "10000001s"}, "--to 10000001s: not a time"},
      {{"--from", "nan"}, "--from nan: not a time"},
      {{"--from", "2ms", "--to", "1ms"}, "--to must come after --from"},
      {{"--pin", "14"}, "--pin 14: not a number from 2 to 13"},
      {{"--bcm", "x=led"}, "--bcm x: not a number from 0 to 53"},
      {{"--width"}, "timing.jsonl: not a number from 16 to 1000"},  // the trace taken for the width
      {{"--to", "3s", "--resolution", "1ms"}, "3000 columns of 1ms: narrow the window"},
      {{"--colour"}, "unexpected '--colour'"},
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.why;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
  }
  auto missing = hwbtest::run_child(HWBRIDGE_TIMING_PATH, {}, {hwbtest::temp_dir() + "/none.jsonl"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos);
}

// A trace given as a pipe is read twice as well as a file is.
TEST_F(TimingTool, ReadsATraceFromAPipe) {
  std::vector<std::string> args = {"--from", "110us", "--to", "150us", "--resolution", "1us", "--pin", "2=led"};
  auto from_file = run(args);
  std::string fifo = hwbtest::temp_path("trace.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { std::ofstream(fifo) << TRACE; });
  args.push_back(fifo);
  auto from_pipe = hwbtest::run_child(HWBRIDGE_TIMING_PATH, {}, args);
  writer.join();
  ASSERT_EQ(from_pipe.status, 0) << from_pipe.err;
  EXPECT_EQ(from_pipe.out, from_file.out);
}

// A number its field cannot have is refused, naming the line and the
// field's range, before anything is printed: past a double, past the int a
// line or byte is drawn from, or with a sign a time does not take; so is a
// line event without its line, and a line past 16 MiB.
TEST(TimingToolTraces, NumbersThatDoNotFitAreRefusedByLine) {
  const std::string good = R"({"t_us":1,"ev":"level","gpio":18,"v":1})"
                           "\n";
  struct {
    std::string line;
    const char* why;  // empty: taken
  } const cases[] = {
      {R"({"t_us":10000000000000,"ev":"level","gpio":53,"v":0})", ""},
      {R"({"t_us":2,"ev":"spi","cs":3,"mode":3,"out":[0,255],"in":[],"pol":-10000000000000})", ""},
      {std::string("\0\0{\0", 4), ""},  // no event: left out
      {"[1e400]", ""},                  // no object either
      {R"({"t_us":9223372036854775807,"ev":"level","gpio":18,"v":0})",
       "t_us 9223372036854775807 is not a time from 0 to 10000000000000 us"},
      {R"({"t_us":10000000000001,"ev":"level","gpio":18,"v":0})", "t_us 10000000000001 is not a time"},
      {R"({"t_us":-5,"ev":"level","gpio":18,"v":0})", "t_us -5 is not a time"},
      {R"({"t_us":-0,"ev":"level","gpio":18,"v":0})", "t_us -0: a time from 0 to 10000000000000 us has no sign"},
      {R"({"t_us":2.5,"ev":"level","gpio":18,"v":0})", "t_us 2.5 is not a time"},
      {R"({"t_us":2,"ev":"level","gpio":1e400,"v":0})", "gpio 1e400 is not a line from 0 to 53"},
      {R"({"t_us":2,"ev":"modem","state":"on","held_us":-1e400})", "held_us -1e400 is not a time from 0 to"},
      {R"({"t_us":2,"ev":"uart_rx","data":[65,1e400]})", "data 1e400 is not a byte from 0 to 255"},
      {R"({"t_us":2,"ev":"level","gpio":4294967318,"v":0})", "gpio 4294967318 is not a line from 0 to 53"},
      {R"({"t_us":2,"ev":"level","gpio":2147483648,"v":0})", "gpio 2147483648 is not a line from 0 to 53"},
      {R"({"t_us":2,"ev":"fsel","gpio":-1,"fn":1})", "gpio -1 is not a line from 0 to 53"},
      {R"({"t_us":2,"ev":"pull","gpio":"18","pull":"up"})", "gpio \"18\" is not a line from 0 to 53"},
      {R"({"t_us":2,"ev":"level","v":1})", "level without gpio"},
      {R"({"t_us":2,"ev":"level","gpio":18,"v":0.5})", "v 0.5 is not a level from 0 to 1"},
      {R"({"t_us":2,"ev":"spi","cs":0,"mode":0,"out":[300],"in":[0]})", "out 300 is not a byte from 0 to 255"},
      {R"({"t_us":2,"ev":"uart_tx","data":[65,-1]})", "data -1 is not a byte from 0 to 255"},
      {R"({"t_us":2,"ev":"i2c","addr":128,"dir":"w","data":[],"result":0})",
       "addr 128 is not an I2C address from 0 to 127"},
      {R"({"t_us":2,"ev":"modem","state":"on","held_us":18446744073709551615})",
       "held_us 18446744073709551615 is not a time from 0 to 10000000000000 us"},
      {R"({"t_us":2,"ev":"spi","cs":0,"mode":0,"out":[],"in":[],"pol":1e300})",
       "pol 1e+300 is not a whole number from -10000000000000 to 10000000000000"},
      {"{\"t_us\":2,\"ev\":\"x\"" + std::string((16 << 20) + 1, ' ') + "}", "a line longer than 16777216 bytes"},
  };
  std::string path = hwbtest::temp_path("huge.jsonl");
  for (const auto& c : cases) {
    std::ofstream(path) << good << c.line << "\n" << good;
    auto r = hwbtest::run_child(HWBRIDGE_TIMING_PATH, {}, {"--no-events", path});
    std::string shown = c.line.substr(0, 80);
    if (*c.why == '\0') {
      EXPECT_EQ(r.status, 0) << shown << ": " << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 1) << shown;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_EQ(r.err.rfind("hwbridge-timing: " + path + ":2: " + c.why, 0), 0u) << shown << ": " << r.err;
  }
}

// How long the tool may take over the big traces below: reading them takes
// 2 s here, but 48 s was seen under AddressSanitizer on two busy cores, and
// qemu-arm is slower still.
constexpr int BIG_TRACE_S = 300;

// A trace of 24 MB told in a window of 1 ms: what the tool holds follows the
// window (once it held every event, ten times the file).
TEST(TimingToolTraces, AHugeTraceInASmallWindowTakesLittleMemory) {
  std::string path = hwbtest::temp_path("long.jsonl");
  {
    std::ofstream out(path);
    for (long long i = 0; i < 540000; ++i) {
      out << R"({"t_us":)" << i * 100 << R"(,"ev":"level","gpio":18,"v":)" << i % 2 << "}\n";
    }
  }
  auto r = hwbtest::run_child(HWBRIDGE_TIMING_PATH, {},
                              {"--from", "50s", "--to", "50.001s", "--resolution", "100us", path}, {}, BIG_TRACE_S);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("  seconds since the board came up:\n"
                        "   50.000000 s  pin 2 low  (held high 100 us)\n"
                        "   50.000100 s  pin 2 high  (100 us after pin 2 fell)\n",
                        0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find("  (BCM 18)              ||||||||||\n"), std::string::npos) << r.out;
  // A sanitizer's shadow memory and quarantine are no measure of the tool's.
  if (!hwbtest::under_address_sanitizer && !hwbtest::under_thread_sanitizer) {
    EXPECT_LT(r.max_rss_kib, 64 * 1024) << "KiB";
  }
}

// A window of a quarter of a million events, three in four edges of one
// line, the rest SPI transfers: what the tool holds is each column's state
// and each lane's text, not the events (once it held them all: 67 MB here,
// 259 MB for a million). A million took longer than a minute under
// AddressSanitizer on two busy cores.
TEST(TimingToolTraces, AWindowOfAQuarterMillionEventsTakesMemoryByItsColumns) {
  std::string path = hwbtest::temp_path("busy.jsonl");
  {
    std::ofstream out(path);
    for (long long i = 0; i < 250000; ++i) {
      out << R"({"t_us":)" << i * 40;
      if (i % 4 == 3) {
        out << R"(,"ev":"spi","cs":0,"mode":0,"out":[159,0],"in":[0,32],"pol":0})"
            << "\n";
      } else {
        out << R"(,"ev":"level","gpio":18,"v":)" << i % 2 << "}\n";
      }
    }
  }
  auto r = hwbtest::run_child(HWBRIDGE_TIMING_PATH, {}, {"--no-events", "--to", "10s", "--width", "20", path}, {},
                              BIG_TRACE_S);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "  one column = 500ms\n"
            "                        0         5s        \n"
            "                        |.........|.........\n"
            "  pin 2                 ||||||||||||||||||||\n"
            "  (BCM 18)              ||||||||||||||||||||\n"
            "  SPI CE0 out           9F 00 9F 00 9F 00 9F\n"
            "  SPI CE0 in            00 20 00 20 00 20 00\n");
  if (!hwbtest::under_address_sanitizer && !hwbtest::under_thread_sanitizer) {
    EXPECT_LT(r.max_rss_kib, 32 * 1024) << "KiB";
  }
}

}  // namespace
