// SPDX-License-Identifier: MIT
// Inputs that change while a program runs, from the board's stimulus file
// and its control FIFO: the pin-change handler, digitalRead, the trace and
// the waveform all see the same changes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "child.h"
#include "gtest/gtest.h"
#include "sysfs_gtest.h"
#include "trace_file.h"
#include "vcd_file.h"

namespace {

using namespace std::string_literals;

using Changes = std::vector<std::pair<long long, int>>;  // (t_us, level)

const char* const NO_FUSE = "hwbridge-sim: pin-change callbacks will not fire: ";

// The handler calls to expect: `edges` where the board serves its sysfs
// stand-in, none where it said it cannot (a failure where it was built to
// and FUSE is required).
int expected_calls(const hwbtest::ChildResult& r, int edges) {
  bool unserved = r.err.find(NO_FUSE) != std::string::npos;
  EXPECT_TRUE(hwbtest::BOARD_SERVES_SYSFS || unserved) << "a board without libfuse3 says so";
  if (!unserved) return edges;
  if (hwbtest::BOARD_SERVES_SYSFS && hwbtest::fuse_required()) ADD_FAILURE() << "FUSE is required here: " << r.err;
  return 0;
}

std::string write_file(const std::string& name, const std::string& content) {
  std::string path = hwbtest::temp_path(name);
  std::ofstream(path) << content;
  return path;
}

Changes input_changes(const std::string& trace, long long gpio) {
  Changes changes;
  for (const hwsim::TraceEvent& e : hwbtest::read_trace(trace, "input")) {
    if (e.num("gpio") == gpio) changes.emplace_back(e.num("t_us"), static_cast<int>(e.num("v")));
  }
  return changes;
}

// The changes of one signal in the waveform after its initial values, in
// microseconds, the signal found by its name (`gpio18` or one ending in
// `_bcm18`).
Changes vcd_changes(const std::string& path, unsigned line) {
  hwbtest::Vcd vcd = hwbtest::read_vcd(path);
  std::string gpio = "gpio" + std::to_string(line), bcm = "_bcm" + std::to_string(line);
  Changes changes;
  for (const auto& [name, signal] : vcd.changes) {
    bool named =
        name == gpio || (name.size() > bcm.size() && name.compare(name.size() - bcm.size(), bcm.size(), bcm) == 0);
    if (!named) continue;
    for (auto [t, v] : signal) changes.emplace_back(static_cast<long long>(t / vcd.ticks_per_us), v);
  }
  return changes;
}

TEST(Stimulus, AButtonPressedByTheStimulusIsSeenTheSameEverywhere) {
  std::string stimulus = write_file("button.stim",
                                    "# two presses of the button on board pin 2 (BCM 18)\n"
                                    "300ms pin2=1\n"
                                    "+100ms pin2=0\n"
                                    "+100ms gpio18=1   # the same line by its BCM number\n"
                                    "+100ms pin2=0\n"
                                    "700ms uart \"hi\\r\\n\"\n");
  std::string trace = hwbtest::temp_path("button.trace");
  std::string vcd = hwbtest::temp_path("button.vcd");
  auto r = hwbtest::run_child(
      BUTTON_CHILD_PATH,
      {{"HWBRIDGE_SIM_STIMULUS", stimulus}, {"HWBRIDGE_SIM_TRACE", trace}, {"HWBRIDGE_SIM_VCD", vcd}}, {"900"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "calls=" + std::to_string(expected_calls(r, 4)) + " levels=01010 serial=hi\r\n\n");

  Changes trace_changes = input_changes(trace, 18);
  ASSERT_EQ(trace_changes.size(), 4u);
  const long long due[] = {300000, 400000, 500000, 600000};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_GE(trace_changes[i].first, due[i]) << "change " << i;
    EXPECT_EQ(trace_changes[i].second, i % 2 == 0 ? 1 : 0) << "change " << i;
  }
  EXPECT_EQ(vcd_changes(vcd, 18), trace_changes);
  auto sent = hwbtest::read_trace(trace, "uart_tx");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].str("text"), "hi\r\n");
  EXPECT_GE(sent[0].t_us, 700000u);
}

// A program the machine leaves without a processor for 100 ms in the middle
// of a train of 500 us pulses: the steps it missed come late, each at least
// as far from the one before as the file says (on the trace's clock, to the
// microsecond), never back to back.
TEST(Stimulus, StepsThatComeLateKeepTheirSpacing) {
  constexpr int STEPS = 400;
  constexpr long long SPACING_US = 500;
  std::string text = "100ms pin2=1\n";
  for (int i = 1; i < STEPS; ++i) text += i % 2 != 0 ? "+500us pin2=0\n" : "+500us pin2=1\n";
  std::string stimulus = write_file("pulses.stim", text);
  std::string trace = hwbtest::temp_path("pulses.trace");
  auto r = hwbtest::run_child(BUTTON_CHILD_PATH, {{"HWBRIDGE_SIM_STIMULUS", stimulus}, {"HWBRIDGE_SIM_TRACE", trace}},
                              {"1500", "pause", "150", "100"});
  ASSERT_EQ(r.status, 0) << r.err;
  Changes changes = input_changes(trace, 18);
  ASSERT_EQ(changes.size(), static_cast<size_t>(STEPS));
  int short_ones = 0;
  long long shortest = SPACING_US;
  for (size_t i = 0; i < changes.size(); ++i) {
    EXPECT_EQ(changes[i].second, i % 2 == 0 ? 1 : 0) << "change " << i;
    if (i == 0) continue;
    long long spacing = changes[i].first - changes[i - 1].first;
    short_ones += spacing < SPACING_US ? 1 : 0;
    shortest = std::min(shortest, spacing);
  }
  EXPECT_EQ(short_ones, 0) << "the shortest " << shortest << " us";
}

TEST(Control, TheFifoDrivesPinsAndTheUartWhileTheProgramRuns) {
  std::string fifo = hwbtest::temp_path("control");
  std::string trace = hwbtest::temp_path("control.trace");
  std::thread outside([&] {
    struct stat st {};
    for (int i = 0; i < 10000 && stat(fifo.c_str(), &st) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::ofstream(fifo) << "pin2=1\n";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::ofstream(fifo) << "bogus\nbo\0gus\npin2=0 uart \"ok\"\n"s;
  });
  auto r =
      hwbtest::run_child(BUTTON_CHILD_PATH, {{"HWBRIDGE_SIM_CONTROL", fifo}, {"HWBRIDGE_SIM_TRACE", trace}}, {"2000"});
  outside.join();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "calls=" + std::to_string(expected_calls(r, 2)) + " levels=010 serial=ok\n");
  EXPECT_NE(r.err.find("hwbridge-sim: HWBRIDGE_SIM_CONTROL: 'bogus': 'bogus' is not pinN=0|1, gpioN=0|1 or uart "
                       "\"text\"\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("hwbridge-sim: HWBRIDGE_SIM_CONTROL: 'bo\\u0000gus': 'bo\\u0000gus' is not pinN=0|1, "
                       "gpioN=0|1 or uart \"text\"\n"),
            std::string::npos)
      << r.err;
  Changes changes = input_changes(trace, 18);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].second, 1);
  EXPECT_EQ(changes[1].second, 0);
  EXPECT_FALSE(std::ifstream(fifo)) << "the FIFO the board made is gone";
}

// Waits (5 s at most) for the board to make the FIFO.
void wait_for_fifo(const std::string& fifo) {
  struct stat st {};
  for (int i = 0; i < 5000 && stat(fifo.c_str(), &st) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The levels BCM 18 took in the trace, in turn: "10".
std::string input_levels(const std::string& trace) {
  std::string levels;
  for (auto [t, v] : input_changes(trace, 18)) levels += static_cast<char>('0' + v);
  return levels;
}

// Waits (5 s at most) for the trace to show BCM 18 at `level`.
bool wait_for_level(const std::string& trace, int level) {
  for (int i = 0; i < 5000; ++i) {
    Changes changes = input_changes(trace, 18);
    if (!changes.empty() && changes.back().second == level) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// A writer that closes without a newline has still written a line; the
// next writer's starts afresh.
TEST(Control, AWritersCloseEndsItsLine) {
  std::string fifo = hwbtest::temp_path("partial");
  std::string trace = hwbtest::temp_path("partial.trace");
  bool first_seen = false;
  std::thread outside([&] {
    wait_for_fifo(fifo);
    std::ofstream(fifo) << "pin2=1";
    first_seen = wait_for_level(trace, 1);
    std::ofstream(fifo) << "pin2=0 uart \"ok\"";
  });
  auto r =
      hwbtest::run_child(BUTTON_CHILD_PATH, {{"HWBRIDGE_SIM_CONTROL", fifo}, {"HWBRIDGE_SIM_TRACE", trace}}, {"2000"});
  outside.join();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(first_seen) << "the first writer's line ran at its close";
  EXPECT_EQ(input_levels(trace), "10");
  EXPECT_NE(r.out.find(" serial=ok\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("HWBRIDGE_SIM_CONTROL"), std::string::npos) << r.err;
}

// Lines of up to 4096 bytes run; a longer one is left out, said in one short
// line, and what follows it runs.
TEST(Control, ALineLongerThan4096BytesIsLeftOutInAFewWords) {
  std::string fifo = hwbtest::temp_path("long");
  std::string trace = hwbtest::temp_path("long.trace");
  auto padded = [](std::string line, size_t size) { return line + std::string(size - line.size(), ' ') + "\n"; };
  std::thread outside([&] {
    wait_for_fifo(fifo);
    std::ofstream(fifo) << padded("pin2=1", 4096) << padded("pin2=0", 4097) << std::string(1 << 20, 'x')
                        << "\npin2=0\n";
  });
  auto r =
      hwbtest::run_child(BUTTON_CHILD_PATH, {{"HWBRIDGE_SIM_CONTROL", fifo}, {"HWBRIDGE_SIM_TRACE", trace}}, {"1500"});
  outside.join();
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 200);
  const std::string refused = "hwbridge-sim: HWBRIDGE_SIM_CONTROL: a line of more than 4096 bytes, left out";
  std::vector<std::string> said;
  std::istringstream err(r.err);
  for (std::string line; std::getline(err, line);) {
    if (line.rfind("hwbridge-sim: HWBRIDGE_SIM_CONTROL", 0) == 0) said.push_back(line);
  }
  EXPECT_EQ(said, (std::vector<std::string>{refused, refused})) << r.err.substr(0, 200);
  EXPECT_EQ(input_levels(trace), "10");
}

TEST(Control, APathThatCannotBeTheFifoIsABadSetting) {
  std::string file = write_file("not-a-fifo", "");
  const std::pair<std::string, std::string> cases[] = {
      {file, "'" + file + "' exists and is not a FIFO"},
      {"/nonexistent/ctl", "cannot make the FIFO '/nonexistent/ctl': No such file or directory"}};
  for (const auto& [path, why] : cases) {
    auto r = hwbtest::run_child(STARTUP_CHILD_PATH, {{"HWBRIDGE_SIM_CONTROL", path}});
    EXPECT_EQ(r.status, 2) << path;
    EXPECT_EQ(r.out, "") << path;
    EXPECT_EQ(r.err, "hwbridge-sim: HWBRIDGE_SIM_CONTROL: " + why + "\n");
  }
}

struct BadStimulus {
  const char* name;
  std::string content;
  std::string why;  // after "<file>:"
  friend void PrintTo(const BadStimulus& c, std::ostream* os) { *os << c.name; }
};

class Malformed : public testing::TestWithParam<BadStimulus> {};

TEST_P(Malformed, NamesTheVariableTheLineAndWhyAndExits2BeforeMain) {
  std::string path = write_file("bad.stim", GetParam().content);
  auto r = hwbtest::run_child(STARTUP_CHILD_PATH, {{"HWBRIDGE_SIM_STIMULUS", path}});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "hwbridge-sim: HWBRIDGE_SIM_STIMULUS: " + path + ":" + GetParam().why + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Stimulus, Malformed,
    testing::Values(
        BadStimulus{"NoUnit", "500 pin2=1\n", "1: '500' is not a time such as 500ms, +20ms, 250us or 2s"},
        BadStimulus{"TimeGoesBack", "500ms pin2=1\n\n# later\n400ms pin2=0\n", "4: '400ms' is before the line above"},
        BadStimulus{"NothingToDo", "1s\n", "1: nothing to do at 1s"},
        BadStimulus{"NoSuchPin", "1s pin14=1\n", "1: 'pin14=1': there is no board pin 14 (pins 2 to 13)"},
        BadStimulus{"NoSuchLine", "1s gpio54=0\n", "1: 'gpio54=0': there is no GPIO line 54 (lines 0 to 53)"},
        BadStimulus{"LevelTwo", "1s pin2=2\n", "1: 'pin2=2' is not pinN=0|1, gpioN=0|1 or uart \"text\""},
        BadStimulus{"UnclosedText", "1s uart \"OK\n", "1: the text of uart has no closing quote"},
        BadStimulus{"BadEscape", "1s uart \"\\q\"\n", "1: unknown escape \\q"},
        BadStimulus{"ShortHex", "1s uart \"\\x4\"\n", "1: \\x needs two hexadecimal digits"},
        // What the message quotes is shown whole, a NUL and other bytes
        // escaped as in the trace, the quote and the backslash too.
        BadStimulus{"NulInALevel", "1s pin2=1\0x\n"s,
                    "1: 'pin2=1\\u0000x' is not pinN=0|1, gpioN=0|1 or uart \"text\""},
        BadStimulus{"NulInATime", "1\0s pin2=1\n"s, "1: '1\\u0000s' is not a time such as 500ms, +20ms, 250us or 2s"},
        BadStimulus{"OtherBytes", "1s gpio\x1b\xff'\\=1\n",
                    "1: 'gpio\\u001b\\u00ff\\'\\\\=1' is not pinN=0|1, gpioN=0|1 or uart \"text\""},
        BadStimulus{"NulEscape", "1s uart \"\\\0\"\n"s, "1: unknown escape \\\\u0000"},
        BadStimulus{"LongLine", "1s pin2=1" + std::string(4088, ' ') + "\n", "1: a line of more than 4096 bytes"}),
    [](const testing::TestParamInfo<BadStimulus>& info) { return info.param.name; });

// Whatever the path names, the program hears of it before main, at once:
// none of these may read as an empty stimulus or wait for a writer.
TEST(Stimulus, AFileThatCannotBeReadIsABadSetting) {
  std::string fifo = hwbtest::temp_path("stim.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {
      {"/nonexistent/stim", "No such file or directory"},
      {hwbtest::temp_dir(), "Is a directory"},
      {"/proc/self/mem", "Input/output error"},
      {fifo, "not a regular file"},
      {"/dev/zero", "not a regular file"},
  };
  for (const auto& [path, why] : cases) {
    auto r = hwbtest::run_child(STARTUP_CHILD_PATH, {{"HWBRIDGE_SIM_STIMULUS", path}}, {}, {}, 10);
    EXPECT_EQ(r.status, 2) << path;
    EXPECT_EQ(r.out, "") << path;
    EXPECT_EQ(r.err, "hwbridge-sim: HWBRIDGE_SIM_STIMULUS: cannot read '" + path + "': " + why + "\n");
  }
}

// A file is read up to 16 MiB, in lines of up to 4096 bytes; one byte more
// is refused by the file's size.
TEST(Stimulus, AFileOf16MiBIsTakenAndOneByteMoreIsNot) {
  constexpr size_t LIMIT = 16 << 20;
  std::string text = "1s pin2=1\n";
  const std::string longest = "#" + std::string(4095, 'x') + "\n";
  while (text.size() + longest.size() <= LIMIT) text += longest;
  text += std::string(LIMIT - text.size(), '\n');
  for (std::string content : {text, text + "\n"}) {
    std::string path = write_file("limit.stim", content);
    auto r = hwbtest::run_child(STARTUP_CHILD_PATH, {{"HWBRIDGE_SIM_STIMULUS", path}});
    bool taken = content.size() == LIMIT;
    EXPECT_EQ(r.status, taken ? 0 : 2) << content.size();
    EXPECT_EQ(r.out, taken ? "main\n" : "") << content.size();
    EXPECT_EQ(r.err,
              taken ? "" : "hwbridge-sim: HWBRIDGE_SIM_STIMULUS: cannot read '" + path + "': larger than 16 MiB\n");
  }
}

// A file that would hold the program before main for minutes is refused at
// once: a sparse one of 100 GiB by its size, without a byte read, and a
// kernel file whose size says 0 but which reads on for hundreds of GB once
// it has read past the bound.
TEST(Stimulus, AFileThatIsTooLargeIsRefusedBeforeMain) {
  std::string sparse = hwbtest::temp_path("sparse.stim");
  int fd = open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t{100} << 30), 0);
  close(fd);
  for (const std::string& path : {sparse, "/proc/self/pagemap"s}) {
    auto r = hwbtest::run_child(STARTUP_CHILD_PATH, {{"HWBRIDGE_SIM_STIMULUS", path}}, {}, {}, 10);
    EXPECT_EQ(r.status, 2) << path;
    EXPECT_EQ(r.out, "") << path;
    EXPECT_EQ(r.err, "hwbridge-sim: HWBRIDGE_SIM_STIMULUS: cannot read '" + path + "': larger than 16 MiB\n");
  }
  unlink(sparse.c_str());
}

TEST(Stimulus, UartLinesNeedTheBoardsOwnUart) {
  std::string path = write_file("uart.stim", "1s uart \"OK\"\n");
  auto r = hwbtest::run_child(STARTUP_CHILD_PATH, {{"HWBRIDGE_SIM_STIMULUS", path}, {"HWBRIDGE_SIM_TTY", "/dev/null"}});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "hwbridge-sim: HWBRIDGE_SIM_STIMULUS: " + path +
                       ":1: uart needs the board's own UART, and HWBRIDGE_SIM_TTY names another device\n");
}

}  // namespace
