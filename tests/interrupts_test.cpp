// SPDX-License-Identifier: MIT
// Pin-change callbacks. In this process the sysfs emulator is mounted over the
// virtual board's own sysfs directory for each test, so the library's real
// open/write/poll/read calls reach it; cases that need another revision, another
// sysfs directory or end the process run in a child.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "child.h"
#include "gtest/gtest.h"
#include "hwbridge.h"
#include "hwsim/virtual_board.h"
#include "pin_threads.h"
#include "sysfs_emulator.h"
#include "sysfs_gtest.h"
#include "trace_file.h"

using hwbtest::count_writes_of;
using hwbtest::end_pin_threads;
using hwbtest::fail_next_malloc;
using hwbtest::fail_next_thread_start;
using hwbtest::start_or_why;
using hwbtest::sysfs_line;
using hwbtest::sysfs_set_level;
using hwbtest::sysfs_wait_waiting;
using hwbtest::SysfsEmulator;
using hwbtest::SysfsWrite;
using hwbtest::take_thread_events;
using hwbtest::ThreadEvent;
using hwbtest::wait_running;
using Events = std::vector<ThreadEvent>;
using Writes = std::vector<SysfsWrite>;
constexpr ThreadEvent::Kind CREATE = ThreadEvent::Create;
constexpr ThreadEvent::Kind CANCEL = ThreadEvent::Cancel;
constexpr ThreadEvent::Kind ENDED = ThreadEvent::Ended;

namespace {

// Descriptors of this process open on a value file under `dir`.
int open_value_files(const std::string& dir) {
  int count = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
    if (!ec && target.rfind(dir + "/", 0) == 0 && target.size() > 6 &&
        target.compare(target.size() - 6, 6, "/value") == 0) {
      ++count;
    }
  }
  return count;
}

std::atomic<int> calls_a{0};
std::atomic<int> calls_b{0};
void handler_a() { ++calls_a; }
void handler_b() { ++calls_b; }

// A write that the emulator took whole, and one it refused with `error`.
SysfsWrite wrote(const std::string& file, const std::string& data) {
  return {file, data, static_cast<int>(data.size())};
}
SysfsWrite refused(const std::string& file, const std::string& data, int error) { return {file, data, -error}; }

class Interrupts : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = start_or_why(emulator, hwsim::sysfs_gpio_dir()); !why.empty()) GTEST_SKIP() << why;
    count_writes_of(&emulator);
    calls_a = 0;
    calls_b = 0;
    take_thread_events();
  }

  // Pin threads must be gone before the mount: a value file whose file system
  // goes away reads an error, and the thread would end the process. A test
  // detaches what it attaches (detach joins the thread); one it left is
  // ended here all the same, unjoined.
  void TearDown() override {
    EXPECT_TRUE(wait_running(0)) << "a pin thread left attached";
    EXPECT_EQ(end_pin_threads(), 0) << "pin threads that did not end";
    count_writes_of(nullptr);
    emulator.stop();
  }

  const std::string& dir() const { return emulator.dir(); }

  // Sets a level and waits until the pin threads are back asleep in poll.
  void drive(unsigned line, int level) {
    sysfs_set_level(dir(), line, level);
    ASSERT_TRUE(sysfs_wait_waiting(dir(), static_cast<int>(line))) << "thread of line " << line << " not back in poll";
  }

  SysfsEmulator emulator;
};

// ---------------------------------------------------------------------------
// Edge selection and handler calls

struct EdgeCase {
  const char* name;
  int mode;
  const char* word;
  int calls_after[4];  // after the levels 1, 0, 1, 0
  friend void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }
};

class EdgeMode : public Interrupts, public testing::WithParamInterface<EdgeCase> {};

TEST_P(EdgeMode, WritesItsWordAndCallsOncePerSelectedEdge) {
  const EdgeCase& c = GetParam();
  attachInterrupt(2, handler_a, static_cast<Digivalue>(c.mode));
  EXPECT_EQ(emulator.writes(), (Writes{wrote("export", "18"), wrote("gpio18/edge", c.word)}));
  ASSERT_TRUE(sysfs_wait_waiting(dir(), 18));
  EXPECT_EQ(calls_a, 0) << "the read before the first wait calls no handler";

  const int levels[4] = {1, 0, 1, 0};
  for (int i = 0; i < 4; ++i) {
    drive(18, levels[i]);
    EXPECT_EQ(calls_a, c.calls_after[i]) << "after level " << levels[i] << " (step " << i << ")";
  }

  detachInterrupt(2);
  EXPECT_EQ(emulator.writes().back(), wrote("unexport", "18"));
}

INSTANTIATE_TEST_SUITE_P(Digivalue, EdgeMode,
                         testing::Values(EdgeCase{"Rising", DIGI_RISING, "rising", {1, 1, 2, 2}},
                                         EdgeCase{"Falling", DIGI_FALLING, "falling", {0, 1, 1, 2}},
                                         EdgeCase{"Both", DIGI_BOTH, "both", {1, 2, 3, 4}},
                                         EdgeCase{"Zero", 0, "both", {1, 2, 3, 4}},
                                         EdgeCase{"One", 1, "both", {1, 2, 3, 4}}),
                         [](const testing::TestParamInfo<EdgeCase>& info) { return info.param.name; });

TEST_F(Interrupts, BoardPinEightIsLine27OnARevisionTwoBoard) {
  attachInterrupt(8, handler_a, DIGI_BOTH);
  EXPECT_EQ(emulator.writes(), (Writes{wrote("export", "27"), wrote("gpio27/edge", "both")}));
  ASSERT_TRUE(sysfs_wait_waiting(dir(), 27)) << "no thread waits on gpio27/value";
  drive(27, 1);
  EXPECT_EQ(calls_a, 1);
  detachInterrupt(8);
  EXPECT_EQ(emulator.writes().back(), wrote("unexport", "27"));
}

// ---------------------------------------------------------------------------
// Thread replacement and detaching

TEST_F(Interrupts, ReattachStopsTheOldThreadBeforeTheNewExport) {
  attachInterrupt(3, handler_a, DIGI_BOTH);
  pthread_t first = *getThreadIdFromPin(3);
  ASSERT_TRUE(sysfs_wait_waiting(dir(), 23));
  drive(23, 1);
  ASSERT_EQ(calls_a, 1);
  take_thread_events();

  attachInterrupt(3, handler_b, DIGI_RISING);
  pthread_t second = *getThreadIdFromPin(3);
  // Reclaimed, the old handle may well be the new thread's.
  Events events = take_thread_events();
  ASSERT_EQ(events, (Events{{CANCEL, first, 0}, {ENDED, first, 0}, {CREATE, second, 0}}));
  EXPECT_EQ(events[1].writes_so_far, 2u) << "the old thread ended after the new export";
  // The line is still exported, so the kernel refuses the second export; the
  // library goes on and sets the new edge.
  EXPECT_EQ(emulator.writes(), (Writes{wrote("export", "23"), wrote("gpio23/edge", "both"),
                                       refused("export", "23", EBUSY), wrote("gpio23/edge", "rising")}));

  ASSERT_TRUE(sysfs_wait_waiting(dir(), 23)) << "not exactly one thread waiting on gpio23";
  drive(23, 0);
  drive(23, 1);
  EXPECT_EQ(calls_a, 1) << "the old handler ran after the re-attach";
  EXPECT_EQ(calls_b, 1);
  detachInterrupt(3);
}

TEST_F(Interrupts, DetachStopsTheThreadThenUnexportsAndKeepsTheHandle) {
  attachInterrupt(4, handler_a, DIGI_BOTH);
  pthread_t first = *getThreadIdFromPin(4);
  ASSERT_TRUE(sysfs_wait_waiting(dir(), 24));
  take_thread_events();

  detachInterrupt(4);
  Writes after_detach = emulator.writes();
  EXPECT_EQ(after_detach.back(), wrote("unexport", "24"));
  Events events = take_thread_events();
  ASSERT_EQ(events, (Events{{CANCEL, first, 0}, {ENDED, first, 0}}));
  EXPECT_EQ(events[1].writes_so_far, after_detach.size() - 1) << "the thread ended after the unexport";
  EXPECT_TRUE(pthread_equal(*getThreadIdFromPin(4), first));
  EXPECT_EQ(open_value_files(dir()), 0) << "the stopped thread left its value file open";
  EXPECT_FALSE(sysfs_line(dir(), 24).exported);

  // Again: the unexport is written again (and refused); the reclaimed handle
  // gets no cancel request, it may name another thread by now.
  detachInterrupt(4);
  EXPECT_EQ(emulator.writes().back(), refused("unexport", "24", EINVAL));
  EXPECT_EQ(take_thread_events(), Events{});

  // Attach after detach: a working new thread, and again no cancel request.
  attachInterrupt(4, handler_b, DIGI_FALLING);
  pthread_t second = *getThreadIdFromPin(4);
  EXPECT_EQ(take_thread_events(), (Events{{CREATE, second, 0}}));
  EXPECT_EQ(emulator.writes().back(), wrote("gpio24/edge", "falling"));
  ASSERT_TRUE(sysfs_wait_waiting(dir(), 24));
  drive(24, 1);
  drive(24, 0);
  EXPECT_EQ(calls_b, 1);
  EXPECT_EQ(calls_a, 0);
  detachInterrupt(4);
}

std::atomic<bool> slow_started{false};
std::atomic<bool> slow_done{false};
void handler_slow() {
  slow_started = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a cancellation point on the way
  slow_done = true;
}

TEST_F(Interrupts, DetachWaitsForTheHandlerCallUnderWay) {
  slow_started = slow_done = false;
  attachInterrupt(5, handler_slow, DIGI_BOTH);
  pthread_t thread = *getThreadIdFromPin(5);
  ASSERT_TRUE(sysfs_wait_waiting(dir(), 25));
  take_thread_events();
  sysfs_set_level(dir(), 25, 1);
  while (!slow_started) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  detachInterrupt(5);
  EXPECT_TRUE(slow_done) << "the handler call was cut short, or still runs after the detach";
  Events events = take_thread_events();
  ASSERT_EQ(events, (Events{{CANCEL, thread, 0}, {ENDED, thread, 0}}));
  EXPECT_EQ(events[1].writes_so_far, emulator.writes().size() - 1) << "the thread ended after the unexport";
}

void detach_own_pin() {
  ++calls_a;
  detachInterrupt(9);
}

TEST_F(Interrupts, AHandlerMayDetachItsOwnPin) {
  attachInterrupt(9, detach_own_pin, DIGI_BOTH);
  pthread_t thread = *getThreadIdFromPin(9);
  ASSERT_TRUE(sysfs_wait_waiting(dir(), 22));
  take_thread_events();

  sysfs_set_level(dir(), 22, 1);
  ASSERT_TRUE(wait_running(0)) << "the thread goes on after its handler detached its pin";
  EXPECT_EQ(calls_a, 1);
  EXPECT_EQ(take_thread_events(), (Events{{CANCEL, thread, 0}, {ENDED, thread, 0}}));
  EXPECT_EQ(emulator.writes().back(), wrote("unexport", "22"));
  EXPECT_EQ(open_value_files(dir()), 0);

  // Reclaimed with the thread's end: a second detach sends the handle nothing.
  detachInterrupt(9);
  EXPECT_EQ(take_thread_events(), Events{});
}

// The program handles SIGUSR1 (no SA_RESTART, so a cut-short call fails
// with EINTR) and the signal is aimed at the pin's thread while it waits in
// poll. As the library leaves it, the thread blocks the signal; a handler
// that unblocks it on its own thread gets the wait cut short, and the wait
// is taken up again. Either way the thread goes on watching.
std::atomic<int> signals_caught{0};
std::atomic<bool> unblock_in_handler{false};
void count_signal(int) { ++signals_caught; }
void handler_unblocking() {
  ++calls_a;
  if (!unblock_in_handler) return;
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_UNBLOCK, &usr1, nullptr);
}

class SignalOnPinThread : public Interrupts, public testing::WithParamInterface<bool> {};

TEST_P(SignalOnPinThread, LeavesTheThreadWatching) {
  const bool unblocked = GetParam();
  unblock_in_handler = unblocked;
  signals_caught = 0;
  struct sigaction sa {
  }, old{};
  sa.sa_handler = count_signal;
  sigaction(SIGUSR1, &sa, &old);

  attachInterrupt(6, handler_unblocking, DIGI_BOTH);
  pthread_t thread = *getThreadIdFromPin(6);
  ASSERT_TRUE(sysfs_wait_waiting(dir(), 4));
  drive(4, 1);
  ASSERT_EQ(calls_a, 1);

  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(pthread_kill(thread, SIGUSR1), 0);
    if (unblocked) {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (signals_caught < i && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    ASSERT_TRUE(sysfs_wait_waiting(dir(), 4)) << "the thread is not back in poll after signal " << i;
  }
  // Blocked, the signals stay pending on the thread; unblocked, each was handled there.
  EXPECT_EQ(signals_caught, unblocked ? 3 : 0);
  drive(4, 0);
  EXPECT_EQ(calls_a, 2);
  detachInterrupt(6);
  sigaction(SIGUSR1, &old, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalOnPinThread, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("UnblockedByTheHandler")
                                             : std::string("AsTheLibraryLeavesThem");
                         });

TEST_F(Interrupts, AFailedThreadStartIsReportedWithTheBoardPin) {
  attachInterrupt(7, handler_a, DIGI_BOTH);
  pthread_t first = *getThreadIdFromPin(7);
  ASSERT_TRUE(sysfs_wait_waiting(dir(), 17));
  take_thread_events();

  testing::internal::CaptureStderr();
  fail_next_thread_start(EAGAIN);
  attachInterrupt(7, handler_b, DIGI_RISING);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "attachInterrupt: cannot start the thread that watches pin 7: Resource temporarily unavailable\n");
  // The old thread is gone all the same, the line stays exported with its new edge.
  EXPECT_EQ(take_thread_events(), (Events{{CANCEL, first, 0}, {ENDED, first, 0}}));
  EXPECT_EQ(emulator.writes().back(), wrote("gpio17/edge", "rising"));
  EXPECT_TRUE(pthread_equal(*getThreadIdFromPin(7), first));

  detachInterrupt(7);
  EXPECT_EQ(take_thread_events(), Events{});
  EXPECT_EQ(emulator.writes().back(), wrote("unexport", "17"));
}

// Pin 13 is attached by no other test in this program.
TEST_F(Interrupts, DetachOfANeverAttachedPinUnexportsAndCancelsNothing) {
  ASSERT_EQ(*getThreadIdFromPin(13), pthread_t{}) << "another test attached pin 13";
  detachInterrupt(13);
  EXPECT_EQ(emulator.writes(), (Writes{refused("unexport", "11", EINVAL)}));
  EXPECT_EQ(take_thread_events(), Events{});
  EXPECT_EQ(*getThreadIdFromPin(13), pthread_t{});
}

// ---------------------------------------------------------------------------
// Refusals that return: no slot touched, nothing written

// What a write by the library would change in a sysfs directory: its names
// (an export makes gpioN/ where the board serves the stand-in) and the
// contents of export and unexport (where writes land in a plain directory;
// the stand-in's cannot be read).
std::string sysfs_state(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename());
  std::string state;
  for (const std::string& name : names) state += name + "\n";
  for (const char* file : {"/export", "/unexport"}) {
    int fd = open((dir + file).c_str(), O_RDONLY);
    char buf[256];
    ssize_t n = fd >= 0 ? ::read(fd, buf, sizeof buf) : -1;
    if (n > 0) state += std::string(file) + ": " + std::string(buf, static_cast<size_t>(n)) + "\n";
    if (fd >= 0) close(fd);
  }
  return state;
}

TEST(InterruptRefusals, PinsWithoutASlotAreRefusedWithOneLine) {
  const std::string dir = hwsim::sysfs_gpio_dir();
  const std::string before = sysfs_state(dir);
  take_thread_events();
  for (int pin : {-1, 0, 1, 14, 40}) {
    SCOPED_TRACE("pin " + std::to_string(pin));
    EXPECT_EQ(getThreadIdFromPin(pin), nullptr);
    testing::internal::CaptureStderr();
    attachInterrupt(pin, handler_a, DIGI_BOTH);
    detachInterrupt(pin);
    std::string err = testing::internal::GetCapturedStderr();
    std::string named = "board pin " + std::to_string(pin) + " cannot be watched (pins 2 to 13 only)\n";
    EXPECT_EQ(err, "attachInterrupt: " + named + "detachInterrupt: " + named);
  }
  EXPECT_TRUE(take_thread_events().empty());
  EXPECT_EQ(sysfs_state(dir), before);
}

TEST(InterruptRefusals, NoMemoryForTheRecordExportsNothing) {
  const std::string dir = hwsim::sysfs_gpio_dir();
  const std::string before = sysfs_state(dir);
  pthread_t slot_before = *getThreadIdFromPin(5);
  take_thread_events();
  testing::internal::CaptureStderr();
  fail_next_malloc(true);
  attachInterrupt(5, handler_a, DIGI_BOTH);
  fail_next_malloc(false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "attachInterrupt: no memory to watch pin 5\n");
  EXPECT_TRUE(take_thread_events().empty());
  EXPECT_TRUE(pthread_equal(*getThreadIdFromPin(5), slot_before));
  EXPECT_EQ(sysfs_state(dir), before);
}

// ---------------------------------------------------------------------------
// In a child process

// A short plain directory standing in for sysfs, with the given files
// (a name ending in '/' is a directory; "name=text" a file holding text).
class PlainSysfs {
 public:
  explicit PlainSysfs(const std::vector<std::string>& entries) {
    char name[] = "/tmp/hwbpXXXXXX";
    dir_ = mkdtemp(name) != nullptr ? name : "";
    for (const std::string& e : entries) {
      size_t equals = e.find('=');
      std::string path = dir_ + "/" + e.substr(0, equals);
      if (path.back() == '/') {
        std::filesystem::create_directories(path);
      } else {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << (equals == std::string::npos ? "" : e.substr(equals + 1));
      }
    }
  }
  ~PlainSysfs() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

struct FailureCase {
  const char* name;
  std::vector<std::string> files;  // made in a fresh directory
  bool no_dir;                     // point the board at a directory that does not exist
  std::vector<std::string> steps;
  const char* err;  // "%s" stands for the directory
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class InterruptFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(InterruptFailure, ReportsAndEndsTheProcessWithStatusOne) {
  const FailureCase& c = GetParam();
  PlainSysfs sysfs(c.files);
  std::string dir = c.no_dir ? "/nonexistent" : sysfs.dir();
  auto r = hwbtest::run_child(INTERRUPTS_CHILD_PATH, {{"HWBRIDGE_SIM_SYSFS", dir}}, c.steps);
  std::string err = c.err;
  if (size_t at = err.find("%s"); at != std::string::npos) err.replace(at, 2, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(r.out, "");
}

// One case a line, as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sysfs, InterruptFailure,
    testing::Values(
        FailureCase{"ExportCannotBeOpened", {}, true, {"attach", "2", "4", "hold"}, "Unable to export pin 2 for interrupt\n"},
        FailureCase{"EdgeCannotBeOpened", {"export"}, false, {"attach", "8", "2", "hold"},
                    "Unable to set detection type on pin 8\n"},
        FailureCase{"UnexportCannotBeOpened", {"unexport/"}, false, {"detach", "13", "hold"},
                    "Unable to unexport pin 13 for interrupt\n"},
        FailureCase{"ValueCannotBeOpened", {"export", "gpio18/edge"}, false, {"attach", "2", "4", "hold"},
                    "%s/gpio18/value: No such file or directory\n"},
        FailureCase{"ValueCannotBeRead", {"export", "gpio18/edge", "gpio18/value/"}, false,
                    {"attach", "2", "4", "hold"}, "Error reading interrupt file\n: Is a directory\n"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });
// clang-format on

// The kernel takes an edge only on a GPIO input: a line of an output or an
// alternate function (ALT0 here, as a device tree's I2S gives it) is made an
// input through its direction file first; an input's is left alone.
TEST(EdgeSetUp, ALineThatIsNoInputIsMadeOneFirst) {
  for (const char* fn : {"0", "1", "4"}) {
    PlainSysfs sysfs({"export", "unexport", "gpio18/edge", "gpio18/value"});
    auto r = hwbtest::run_child(INTERRUPTS_CHILD_PATH, {{"HWBRIDGE_SIM_SYSFS", sysfs.dir()}},
                                {"fsel", "18", fn, "attach", "2", "4", "detach", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << fn;
    EXPECT_EQ(hwbtest::read_file(sysfs.dir() + "/gpio18/direction", "absent"), fn[0] == '0' ? "absent" : "in") << fn;
    EXPECT_EQ(hwbtest::read_file(sysfs.dir() + "/gpio18/edge"), "both") << fn;
  }
}

// An edge write that the kernel refuses (here one that cannot be stored) is
// reported with the board pin; the program goes on, its thread waiting.
TEST(EdgeSetUp, ARefusedEdgeIsReportedWithTheBoardPin) {
  PlainSysfs sysfs({"export", "unexport", "gpio18/value"});
  ASSERT_EQ(symlink("/dev/full", (sysfs.dir() + "/gpio18/edge").c_str()), 0);
  auto r = hwbtest::run_child(INTERRUPTS_CHILD_PATH, {{"HWBRIDGE_SIM_SYSFS", sysfs.dir()}},
                              {"attach", "2", "2", "detach", "2"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "attachInterrupt: the kernel refused edge \"rising\" on pin 2: No space left on device\n");
  EXPECT_EQ(r.out, "calls=0\n");
}

// A chip base so high that some line of the chip would have no int number
// is refused, as if sysfs showed no chip: the lines are numbered from 0.
class ChipBaseRefused : public testing::TestWithParam<const char*> {};

TEST_P(ChipBaseRefused, NumbersTheLinesFromZero) {
  std::string chip = std::string("gpiochip") + GetParam();
  PlainSysfs sysfs({"export", "unexport", "gpio18/edge", "gpio18/value", chip + "/label=pinctrl-bcm2835\n",
                    chip + "/base=" + GetParam() + "\n", chip + "/ngpio=54\n"});
  auto r = hwbtest::run_child(INTERRUPTS_CHILD_PATH, {{"HWBRIDGE_SIM_SYSFS", sysfs.dir()}},
                              {"attach", "2", "4", "detach", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(hwbtest::read_file(sysfs.dir() + "/export"), "18");
  EXPECT_EQ(hwbtest::read_file(sysfs.dir() + "/gpio18/edge"), "both");
  EXPECT_EQ(hwbtest::read_file(sysfs.dir() + "/unexport"), "18");
}

// INT_MAX, and the lowest base whose line 53 would pass it.
INSTANTIATE_TEST_SUITE_P(NearIntMax, ChipBaseRefused, testing::Values("2147483647", "2147483595"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string("Base") + info.param;
                         });

// Replaced and removed threads are reclaimed: after a warm-up, many more
// rounds leave the child's descriptors, mappings and address space where they
// were. A pin thread's stack alone is megabytes of address space.
struct ReclaimCase {
  const char* name;
  std::vector<std::string> steps;  // ending in "grown"
  int calls;
  friend void PrintTo(const ReclaimCase& c, std::ostream* os) { *os << c.name; }
};

// A signal no longer makes poll fail (see SignalOnPinThread); a descriptor
// limit of 0, which the handler sets, does: poll refuses more descriptors
// than the limit allows.
TEST(InterruptFailure, APollThatFailsEndsTheProcessWithStatusOne) {
  SysfsEmulator emulator;
  if (std::string why = start_or_why(emulator); !why.empty()) GTEST_SKIP() << why;
  auto r = hwbtest::run_child(INTERRUPTS_CHILD_PATH, {{"HWBRIDGE_SIM_SYSFS", emulator.dir()}},
                              {"starve", "2", "waiting", "18", "level", "18", "1", "hold"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error waiting for interrupt\n: Invalid argument\n");
  EXPECT_EQ(r.out, "");
}

class Reclaimed : public testing::TestWithParam<ReclaimCase> {};

TEST_P(Reclaimed, DescriptorsMappingsAndAddressSpaceStayFlat) {
  const ReclaimCase& c = GetParam();
  SysfsEmulator emulator;
  if (std::string why = start_or_why(emulator); !why.empty()) GTEST_SKIP() << why;
  // One allocator arena: a thread that first allocates while the one it
  // replaces is still ending finds no arena free and makes one of its own,
  // 64 MiB of address space (seen on two busy cores).
  auto r = hwbtest::run_child(INTERRUPTS_CHILD_PATH,
                              {{"HWBRIDGE_SIM_SYSFS", emulator.dir()}, {"MALLOC_ARENA_MAX", "1"}}, c.steps);
  ASSERT_EQ(r.status, 0) << r.err;
  long descriptors = -1, mappings = -1;
  unsigned long long kib = 0;
  int calls = -1;
  ASSERT_EQ(std::sscanf(r.out.c_str(), "grown descriptors=%ld mappings=%ld kib=%llu\ncalls=%d\n", &descriptors,
                        &mappings, &kib, &calls),
            4)
      << r.out;
  EXPECT_EQ(calls, c.calls);
  // One of slack: seen once under qemu-arm on a loaded machine and not again
  // alone. A thread that keeps its value file loses one a round, 300 here.
  EXPECT_LE(descriptors, 1);
  // Slack for two thread stacks (a stack and its guard page are two
  // mappings): on a loaded machine a thread that detached itself may still
  // be ending when the next starts, and that one then gets a fresh stack,
  // which the stack cache keeps (seen 2 in 32 runs under AddressSanitizer
  // with eight at once). A thread that is not reclaimed adds a stack a
  // round, 300 here.
  constexpr long STACKS_SLACK = 2;
  constexpr unsigned long long STACK_KIB = 8192;
  // A few for the allocator's arenas (more under AddressSanitizer's own
  // allocator).
  EXPECT_LE(mappings, 4 + 2 * STACKS_SLACK);
  EXPECT_LE(kib, 1024u + STACKS_SLACK * STACK_KIB) << "address space grew by " << kib << " KiB";
}

INSTANTIATE_TEST_SUITE_P(
    PinThreads, Reclaimed,
    testing::Values(
        ReclaimCase{"AttachReattachDetach", {"cycles", "10", "2", "mark", "cycles", "300", "2", "grown"}, 0},
        ReclaimCase{
            "HandlerSwitchesItsEdge", {"pulses", "10", "3", "23", "mark", "pulses", "300", "3", "23", "grown"}, 310}),
    [](const testing::TestParamInfo<ReclaimCase>& info) { return info.param.name; });

// Which sysfs number a board pin gets: from the chip labelled as the SoC's
// GPIO where sysfs shows one, else the BCM number itself.
struct NumberingCase {
  const char* name;
  std::vector<std::string> emulator_args;
  bool revision1;
  int pin;
  int bcm;
  int number;
  friend void PrintTo(const NumberingCase& c, std::ostream* os) { *os << c.name; }
};

class Numbering : public testing::TestWithParam<NumberingCase> {};

TEST_P(Numbering, ExportsWatchesAndUnexportsTheLine) {
  const NumberingCase& c = GetParam();
  SysfsEmulator emulator;
  if (std::string why = start_or_why(emulator, "", c.emulator_args); !why.empty()) GTEST_SKIP() << why;
  std::map<std::string, std::string> env = {{"HWBRIDGE_SIM_SYSFS", emulator.dir()}};
  if (c.revision1) {
    std::string cpuinfo = hwbtest::temp_path("cpuinfo");
    std::ofstream(cpuinfo) << "Hardware\t: BCM2835\nRevision\t: 0002\n";
    env["HWBRIDGE_SIM_CPUINFO"] = cpuinfo;
  }
  std::string pin = std::to_string(c.pin), number = std::to_string(c.number);
  auto r = hwbtest::run_child(
      INTERRUPTS_CHILD_PATH, env,
      {"attach", pin, "4", "waiting", number, "level", std::to_string(c.bcm), "1", "calls", "1", "detach", pin});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "calls=1\n");
  EXPECT_EQ(emulator.writes(),
            (Writes{wrote("export", number), wrote("gpio" + number + "/edge", "both"), wrote("unexport", number)}));
}

INSTANTIATE_TEST_SUITE_P(
    ChipBase, Numbering,
    testing::Values(NumberingCase{"NoChipShown", {}, false, 2, 18, 18},
                    NumberingCase{"ChipAtZero", {"--chip", "0"}, false, 2, 18, 18},
                    NumberingCase{"DynamicBase", {"--chip", "512"}, false, 2, 18, 530},
                    NumberingCase{"EmulatedBoardBase", {"--chip", "458"}, false, 8, 27, 485},
                    // Another chip listed first must not be taken for the SoC's.
                    NumberingCase{
                        "ChosenByLabel", {"--chip", "512", "--chip", "504:raspberrypi-exp-gpio:8"}, false, 9, 22, 534},
                    NumberingCase{"Revision1PinEight", {}, true, 8, 21, 21}),
    [](const testing::TestParamInfo<NumberingCase>& info) { return info.param.name; });

}  // namespace
