// SPDX-License-Identifier: MIT
// modem_on and modem_off end to end: each tool runs as a child process on the
// virtual board, against the built-in modem or against a modem played here
// on a pty, and the board's trace shows what crossed the UART and how long
// each pin was held. Every scenario is a ctest entry of its own, so that the
// multi-second runs go side by side.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "child.h"
#include "gtest/gtest.h"
#include "serial_pty.h"
#include "trace_file.h"

namespace {

using hwsim::TraceEvent;

constexpr int RESET_LINE = 22;
constexpr long long MS = 1000;
// Waits end no earlier than asked; a loaded two-core machine may run late,
// more so over the long waits. Pin changes are stamped as the tool makes
// them, but a probe only when the peer's thread gets to read it, which may
// be late too: a gap that starts at a probe can come out short by as much.
constexpr long long EARLY_US = 1 * MS;
constexpr long long LATE_US = 150 * MS;
constexpr long long LATE_LONG_US = 300 * MS;
constexpr long long PROBE_LAG_US = 150 * MS;

struct Pulse {
  long long rise, fall;
  long long held() const { return fall - rise; }
};

// The rises and falls of one output line, paired.
std::vector<Pulse> pulses(const std::vector<TraceEvent>& trace, int line) {
  std::vector<Pulse> found;
  for (const TraceEvent& e : trace) {
    if (e.ev != "level" || e.num("gpio") != line) continue;
    if (e.num("v") == 1) {
      found.push_back(Pulse{e.num("t_us"), -1});
    } else if (!found.empty() && found.back().fall < 0) {
      found.back().fall = e.num("t_us");
    } else {
      ADD_FAILURE() << "line " << line << " fell without rising: " << e;
    }
  }
  return found;
}

void expect_near_after(long long got_us, long long want_us, const char* what, long long late_us = LATE_US,
                       long long early_us = EARLY_US) {
  EXPECT_GE(got_us, want_us - early_us) << what;
  EXPECT_LE(got_us, want_us + late_us) << what;
}

// ---------------------------------------------------------------------------
// Against the built-in modem: the three ways a modem can answer, for both
// tools, one run on a revision-1 board, where board pin 8 is BCM 21, and one
// on a Pi Zero 1.3, whose new-style code ends in 3 but whose board pin 8 is
// BCM 27 (header pin 13). On a Pi 5 the tools run on the kernel path as a
// user without root, whose UART is the header's UART0, not the debug
// connector's that serial0 names there.

struct Row {
  const char* name;
  const char* tool;
  const char* modem_before;  // state file content; null: no file (off)
  const char* cpuinfo;       // null: the virtual board's own (revision 2)
  const char* board;         // HWBRIDGE_SIM_BOARD, run as a user without root; null: the default board, as root
  int revision;
  const char* words;
  bool reset_pulse;
  bool power_pulse;
  const char* modem_after;
  int answers;  // probes the modem answered
  friend void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }
};

const Row ROWS[] = {
    {"OnAnsweredAtOnce", MODEM_ON_PATH, "on\n", nullptr, nullptr, 2, "zero\n", false, false, "on\n", 2},
    {"OnSilent", MODEM_ON_PATH, nullptr, nullptr, nullptr, 2, "zero\nuno\ndue\n", true, true, "on\n", 0},
    {"OnHungUntilReset", MODEM_ON_PATH, "hung\n", nullptr, nullptr, 2, "zero\nuno\n", true, false, "on\n", 1},
    {"OffAnsweredAtOnce", MODEM_OFF_PATH, "on\n", nullptr, nullptr, 2, "zero\ndue\n", false, true, "off\n", 2},
    {"OffSilent", MODEM_OFF_PATH, "off\n", nullptr, nullptr, 2, "zero\nuno\n", true, false, "off\n", 0},
    {"OffHungUntilReset", MODEM_OFF_PATH, "hung\n", nullptr, nullptr, 2, "zero\nuno\ndue\n", true, true, "off\n", 1},
    {"OnSilentRevision1", MODEM_ON_PATH, nullptr, "Hardware\t: BCM2835\nRevision\t: 0002\n", nullptr, 1,
     "zero\nuno\ndue\n", true, true, "on\n", 0},
    {"OnSilentZero13", MODEM_ON_PATH, nullptr,
     "Hardware\t: BCM2835\nRevision\t: 900093\nSerial\t\t: 00000000a1b2c3d4\nModel\t\t: Raspberry Pi Zero Rev 1.3\n",
     nullptr, 2, "zero\nuno\ndue\n", true, true, "on\n", 0},
    {"OnSilentPi5", MODEM_ON_PATH, nullptr, nullptr, "pi5", 2, "zero\nuno\ndue\n", true, true, "on\n", 0},
    {"OffHungUntilResetPi5", MODEM_OFF_PATH, "hung\n", nullptr, "pi5", 2, "zero\nuno\ndue\n", true, true, "off\n", 1},
};

class AgainstVirtualModem : public testing::TestWithParam<Row> {};

TEST_P(AgainstVirtualModem, WordsPulsesAndProbes) {
  const Row& row = GetParam();
  const int power_line = row.revision == 1 ? 21 : 27;
  const int other_line = row.revision == 1 ? 27 : 21;

  std::string trace_path = hwbtest::temp_path("trace.jsonl");
  std::string state = hwbtest::temp_path("modem.state");
  if (row.modem_before != nullptr) std::ofstream(state) << row.modem_before;
  std::map<std::string, std::string> env = {{"HWBRIDGE_SIM_TRACE", trace_path}, {"HWBRIDGE_SIM_MODEM", state}};
  if (row.cpuinfo != nullptr) {
    std::string cpuinfo = hwbtest::temp_path("cpuinfo");
    std::ofstream(cpuinfo) << row.cpuinfo;
    env["HWBRIDGE_SIM_CPUINFO"] = cpuinfo;
  }

  hwbtest::RunAs user;
  if (row.board != nullptr) {
    env["HWBRIDGE_SIM_BOARD"] = row.board;
    // The board writes the trace and the modem's state as that user.
    user = {1000, 1000};
    chmod(hwbtest::temp_dir().c_str(), 01777);
    if (row.modem_before != nullptr) chmod(state.c_str(), 0666);
  }

  hwbtest::ChildResult r = hwbtest::run_child(row.tool, env, {}, user);
  if (r.status == 126 || r.status == 127) GTEST_SKIP() << "uid 1000 cannot run the tool from this build tree";
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, row.words);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(hwbtest::read_file(state, "(none)"), row.modem_after);

  std::vector<TraceEvent> trace = hwbtest::read_trace(trace_path);

  // Both pins made outputs, nothing else touched.
  std::vector<std::pair<long long, long long>> fsel;
  for (const TraceEvent& e : hwbtest::read_trace(trace_path, "fsel")) fsel.emplace_back(e.num("gpio"), e.num("fn"));
  EXPECT_EQ(fsel, (std::vector<std::pair<long long, long long>>{{RESET_LINE, 1}, {power_line, 1}}));

  // Exactly "AT" twice, the first after the 2 s settle, the second 1 s later
  // or after the reset; the modem answers the ones it should.
  std::vector<TraceEvent> probes = hwbtest::read_trace(trace_path, "uart_rx");
  std::vector<int> sent;
  for (const TraceEvent& e : probes) {
    std::vector<int> data = e.array("data");
    sent.insert(sent.end(), data.begin(), data.end());
  }
  ASSERT_EQ(sent, (std::vector<int>{0x41, 0x54, 0x41, 0x54}));
  ASSERT_EQ(probes.size(), 2u);
  long long probe1 = probes[0].num("t_us"), probe2 = probes[1].num("t_us");
  EXPECT_GE(probe1, 2000 * MS);
  EXPECT_EQ(hwbtest::read_trace(trace_path, "uart_tx").size(), static_cast<size_t>(row.answers));

  std::vector<Pulse> reset = pulses(trace, RESET_LINE);
  std::vector<Pulse> power = pulses(trace, power_line);
  EXPECT_TRUE(pulses(trace, other_line).empty());
  ASSERT_EQ(reset.size(), row.reset_pulse ? 1u : 0u);
  ASSERT_EQ(power.size(), row.power_pulse ? 1u : 0u);

  if (row.reset_pulse) {
    expect_near_after(reset[0].held(), 500 * MS, "reset held high");
    expect_near_after(reset[0].rise - probe1, 1000 * MS, "first probe to reset", LATE_US, PROBE_LAG_US);
    expect_near_after(probe2 - reset[0].fall, 2100 * MS, "reset to second probe");
  } else {
    expect_near_after(probe2 - probe1, 1000 * MS, "first probe to second", LATE_US, PROBE_LAG_US);
  }
  if (row.power_pulse) {
    expect_near_after(power[0].held(), 2000 * MS, "power key held high", LATE_LONG_US);
    expect_near_after(power[0].rise - probe2, 1000 * MS, "second probe to power key", LATE_US, PROBE_LAG_US);
    if (row.reset_pulse) expect_near_after(power[0].rise - reset[0].fall, 3100 * MS, "reset fall to power key");
  }
  if (!row.reset_pulse && !row.power_pulse) {
    EXPECT_TRUE(hwbtest::read_trace(trace_path, "level").empty()) << "a pin changed level";
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, AgainstVirtualModem, testing::ValuesIn(ROWS),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Against a modem played here on a pty master: bytes that come before the
// tool's flush, and answers that are not "OK".

class PlayedModem {
 public:
  PlayedModem() {
    // Held open for the whole run, raw, so that bytes written before the
    // tool opens the line wait there for it, unechoed.
    slave_ = open(pty_.slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    if (slave_ < 0 || tcgetattr(slave_, &raw) != 0) std::abort();
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
  }
  ~PlayedModem() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    close(slave_);
  }

  const std::string& device() const { return pty_.slave; }
  void say(const std::string& bytes) { pty_.send(bytes); }

  // Listens from now on; `answer_first` goes back right after the first probe.
  void listen(std::string answer_first) {
    thread_ = std::thread([this, answer = std::move(answer_first)] {
      while (!stop_) {
        pollfd p{pty_.master, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0 || (p.revents & POLLIN) == 0) continue;
        char buf[64];
        ssize_t n = read(pty_.master, buf, sizeof buf);
        if (n <= 0) continue;
        std::lock_guard<std::mutex> guard(lock_);
        bool first = heard_.size() < 2;
        heard_.append(buf, static_cast<size_t>(n));
        if (first && heard_.size() >= 2 && !answer.empty()) say(answer);
      }
    });
  }

  std::string heard() {
    std::lock_guard<std::mutex> guard(lock_);
    return heard_;
  }

 private:
  serialtest::Pty pty_;
  int slave_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::string heard_;
};

struct PtyCase {
  const char* name;
  const char* tool;
  bool chatter_before_flush;  // boot messages before the tool opens, and while it settles
  const char* answer_first;   // what the modem sends after the first probe
  const char* words;
  friend void PrintTo(const PtyCase& c, std::ostream* os) { *os << c.name; }
};

const PtyCase PTY_CASES[] = {
    // Chatter that the flush discards is no answer: the modem counts as silent.
    {"ChatterBeforeFlushIsNoAnswer", MODEM_ON_PATH, true, "", "zero\nuno\ndue\n"},
    // One byte of anything answers, and still counts at the second test.
    {"OnOneByteAnswerCountsTwice", MODEM_ON_PATH, false, "\xff", "zero\n"},
    {"OffOneByteAnswerCountsTwice", MODEM_OFF_PATH, false, "\xff", "zero\ndue\n"},
};

class AgainstPlayedModem : public testing::TestWithParam<PtyCase> {};

TEST_P(AgainstPlayedModem, CountsOnlyWhatCameAfterTheFlush) {
  const PtyCase& c = GetParam();
  PlayedModem modem;
  if (c.chatter_before_flush) modem.say("\r\nRDY\r\n");
  modem.listen(c.answer_first);

  std::string trace_path = hwbtest::temp_path("trace.jsonl");
  std::thread chatter;
  if (c.chatter_before_flush) {
    // Halfway through the tool's 2 s settle, well before its flush.
    chatter = std::thread([&modem] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      modem.say("+CPIN: READY\r\n");
    });
  }
  hwbtest::ChildResult r =
      hwbtest::run_child(c.tool, {{"HWBRIDGE_SIM_TTY", modem.device()}, {"HWBRIDGE_SIM_TRACE", trace_path}});
  if (chatter.joinable()) chatter.join();

  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, c.words);
  EXPECT_EQ(modem.heard(), "ATAT");
  // No built-in peer on a line the test holds.
  EXPECT_TRUE(hwbtest::read_trace(trace_path, "uart_rx").empty());
}

INSTANTIATE_TEST_SUITE_P(Tools, AgainstPlayedModem, testing::ValuesIn(PTY_CASES),
                         [](const testing::TestParamInfo<PtyCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

// A state file that holds no state is a bad setting: status 2 before main.
TEST(ModemTools, UnreadableModemStateEndsBeforeMain) {
  for (const char* text : {"", "On\n", "on\n\n", "hung up\n"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    std::string state = hwbtest::temp_path("modem.state");
    std::ofstream(state) << text;
    hwbtest::ChildResult r = hwbtest::run_child(MODEM_ON_PATH, {{"HWBRIDGE_SIM_MODEM", state}});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "hwbridge-sim: HWBRIDGE_SIM_MODEM: '" + state + "' holds neither on, off nor hung\n");
  }
}

TEST(ModemTools, MissingSerialDeviceEndsWithStatus255) {
  for (const char* tool : {MODEM_ON_PATH, MODEM_OFF_PATH}) {
    SCOPED_TRACE(tool);
    std::string trace_path = hwbtest::temp_path("trace.jsonl");
    hwbtest::ChildResult r =
        hwbtest::run_child(tool, {{"HWBRIDGE_SIM_TTY", "/nonexistent/ttyAMA0"}, {"HWBRIDGE_SIM_TRACE", trace_path}});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Unable to open the serial port /nonexistent/ttyAMA0 - \n");
    EXPECT_TRUE(hwbtest::read_trace(trace_path, "fsel").empty()) << "pins touched before the port opened";
  }
}

}  // namespace
