// Inputs that change while a program runs, from the board's stimulus file
// and its control FIFO: the pin-change handler, digitalRead, the trace and
// the waveform all see the same changes.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "child.h"
#include "gtest/gtest.h"
#include "sysfs_gtest.h"
#include "trace_file.h"
#include "vcd_file.h"

namespace {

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
    std::ofstream(fifo) << "bogus\npin2=0 uart \"ok\"\n";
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
  Changes changes = input_changes(trace, 18);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].second, 1);
  EXPECT_EQ(changes[1].second, 0);
  EXPECT_FALSE(std::ifstream(fifo)) << "the FIFO the board made is gone";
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
  const char* content;
  const char* why;  // after "<file>:"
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
        BadStimulus{"ShortHex", "1s uart \"\\x4\"\n", "1: \\x needs two hexadecimal digits"}),
    [](const testing::TestParamInfo<BadStimulus>& info) { return info.param.name; });

TEST(Stimulus, AFileThatCannotBeReadIsABadSetting) {
  auto r = hwbtest::run_child(STARTUP_CHILD_PATH, {{"HWBRIDGE_SIM_STIMULUS", "/nonexistent/stim"}});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "hwbridge-sim: HWBRIDGE_SIM_STIMULUS: cannot read '/nonexistent/stim': No such file or directory\n");
}

TEST(Stimulus, UartLinesNeedTheBoardsOwnUart) {
  std::string path = write_file("uart.stim", "1s uart \"OK\"\n");
  auto r = hwbtest::run_child(STARTUP_CHILD_PATH, {{"HWBRIDGE_SIM_STIMULUS", path}, {"HWBRIDGE_SIM_TTY", "/dev/null"}});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "hwbridge-sim: HWBRIDGE_SIM_STIMULUS: " + path +
                       ":1: uart needs the board's own UART, and HWBRIDGE_SIM_TTY names another device\n");
}

}  // namespace
