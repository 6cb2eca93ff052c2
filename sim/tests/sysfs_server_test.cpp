// SPDX-License-Identifier: MIT
// The board's own sysfs stand-in (no HWBRIDGE_SIM_SYSFS), served by
// hwbridge-sysfs: however the program ends or is started, nothing is left in
// /tmp, nothing of the program runs twice, and a server that stops answering
// never holds the program up.
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <linux/magic.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "gtest/gtest.h"
#include "hwsim/virtual_board.h"
#include "sanitizer.h"
#include "sysfs_gtest.h"
#include "trace_file.h"

namespace {

using Clock = std::chrono::steady_clock;

bool wait_for(const std::function<bool()>& condition, int seconds) {
  auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool served(const std::string& dir) {
  struct statfs fs {};
  return statfs(dir.c_str(), &fs) == 0 && fs.f_type == FUSE_SUPER_MAGIC;
}

bool mounted(const std::string& dir) {
  std::istringstream table(hwbtest::read_file("/proc/self/mountinfo"));
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    fields >> id >> parent >> device >> root >> point;
    if (point == dir) return true;
  }
  return false;
}

// Out of the mount table and not there: a dead mount (ENOTCONN) is still
// there, and so is a directory not yet removed.
bool gone(const std::string& dir) {
  struct stat st {};
  return !mounted(dir) && stat(dir.c_str(), &st) != 0 && errno == ENOENT;
}

// What is left of `dir` once the server has had its time (generous: on a
// loaded machine it may take a while to be scheduled): "" when nothing. What
// is left is cleared, so that a failing run leaves nothing either.
std::string left_of(const std::string& dir) {
  if (wait_for([&] { return gone(dir); }, 30)) return "";
  std::string left = mounted(dir) ? dir + " is still mounted" : dir + " is still there";
  umount2(dir.c_str(), MNT_DETACH);
  rmdir(dir.c_str());
  return left;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// A program started as a shell starts a job: a process group of its own,
// standard input and output connected to the test, standard error kept.
class Job {
 public:
  Job(std::vector<std::string> argv, const std::map<std::string, std::string>& env = {}, const std::string& cwd = "") {
    std::vector<std::string> env_s = hwbtest::child_environment(env);
    std::vector<char*> argv_p = pointers(argv), env_p = pointers(env_s);
    int in[2], out[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0 || pipe2(out, O_CLOEXEC) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      dup2(in[1], 0);
      dup2(out[1], 1);
      if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
      execve(argv_p[0], argv_p.data(), env_p.data());
      _exit(127);
    }
    close(in[1]);
    close(out[1]);
    in_ = in[0];
    out_ = out[0];
  }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  ~Job() {
    if (pid_ > 0) {
      kill(-pid_, SIGKILL);
      wait(1);
    }
    close(in_);
    close(out_);
  }

  pid_t pid() const { return pid_; }

  // The next line it prints, without its end; "" when none comes in time.
  std::string line(int seconds = 60) {
    auto deadline = Clock::now() + std::chrono::seconds(seconds);
    std::string text;
    for (;;) {
      pollfd p{out_, POLLIN, 0};
      int left =
          static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
      char c = 0;
      if (left <= 0 || poll(&p, 1, left) <= 0 || ::read(out_, &c, 1) != 1) return "";
      if (c == '\n') return text;
      text += c;
    }
  }

  void say(const std::string& text) {
    ASSERT_EQ(send(in_, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
  }

  // Its exit status, 128 + the signal that ended it, or -1 while it runs.
  int wait(int seconds = 60) {
    int status = 0;
    bool ended = wait_for([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, seconds);
    if (!ended) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
};

// Every test here needs the board to serve its stand-in: not where it was
// built without libfuse3, nor where FUSE cannot be used.
class ServedSysfs : public testing::Test {
 protected:
  void SetUp() override {
    if (!hwbtest::BOARD_SERVES_SYSFS) GTEST_SKIP() << "the virtual board was built without libfuse3";
    if (!served(hwsim::sysfs_gpio_dir())) {
      if (hwbtest::fuse_required()) FAIL() << "FUSE is required here, and the board could not serve its sysfs";
      GTEST_SKIP() << "the board cannot serve its sysfs stand-in here";
    }
  }
};

// ---------------------------------------------------------------------------
// However the program ends

struct Ending {
  const char* name;
  const char* launcher;  // the command the program runs under, if any
  int signal;            // 0: the program returns from main
  bool to_group;         // to its process group, as a terminal or job control does
  int status;            // how the job ends
  friend void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }
};

class BoardsOwnSysfs : public ServedSysfs, public testing::WithParamInterface<Ending> {};

TEST_P(BoardsOwnSysfs, IsGoneOnceTheProgramHasEnded) {
  const Ending& e = GetParam();
  std::vector<std::string> argv = {WATCH_CHILD_PATH};
  if (e.launcher != nullptr) argv.insert(argv.begin(), {e.launcher, "600"});
  Job job(argv);
  std::string dir = job.line();
  ASSERT_TRUE(served(dir)) << "'" << dir << "'";
  if (e.signal == 0) {
    job.say("\n\n");
  } else {
    kill(e.to_group ? -job.pid() : job.pid(), e.signal);
  }
  EXPECT_EQ(job.wait(), e.status);
  EXPECT_EQ(left_of(dir), "");
}

// `timeout` runs the program in a process group of its own and, told to stop
// (or at its time), signals that whole group.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Ending, BoardsOwnSysfs, testing::Values(
    Ending{"Exit", nullptr, 0, false, 0},
    Ending{"Term", nullptr, SIGTERM, false, 128 + SIGTERM},
    Ending{"Kill", nullptr, SIGKILL, false, 128 + SIGKILL},
    Ending{"CtrlC", nullptr, SIGINT, true, 128 + SIGINT},
    Ending{"TerminalClosed", nullptr, SIGHUP, true, 128 + SIGHUP},
    Ending{"KillGroup", nullptr, SIGKILL, true, 128 + SIGKILL},
    Ending{"Timeout", TIMEOUT_PATH, SIGTERM, false, 128 + SIGTERM}),
    [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });
// clang-format on

// What kill_early found left in /tmp of what the board makes there: its
// sysfs and board directories and `also`. A sanitizer's runtime killed in its
// own start leaves files of its own.
std::string left_in_tmp(const std::string& listing, const std::string& also = "") {
  std::istringstream names(listing);
  std::string left;
  for (std::string name; std::getline(names, name);) {
    if (name.rfind("hwb", 0) == 0 || name == also) left += name + "\n";
  }
  return left;
}

// A mount stacked on the board's directory as the program ends (a test's
// own emulator over it) goes with the board's: unmounting by the path takes
// the one on top first, and the board's must not stay behind, dead.
TEST_F(ServedSysfs, AMountLeftOnTopGoesWithTheBoards) {
  Job job({WATCH_CHILD_PATH});
  std::string dir = job.line();
  ASSERT_TRUE(served(dir)) << "'" << dir << "'";
  // The pin thread has its value file open before the board's files are hidden.
  ASSERT_TRUE(hwbtest::sysfs_wait_waiting(dir, 18)) << "the pin thread is not in poll";
  hwbtest::SysfsEmulator over;
  ASSERT_EQ(hwbtest::start_or_why(over, dir), "");
  job.say("\n\n");
  EXPECT_EQ(job.wait(), 0);
  EXPECT_EQ(left_of(dir), "");
}

// Killed at any moment of its start, before the server is up or as it comes
// up, a program leaves nothing in /tmp: in a /tmp of its own, the runs are
// killed as the directory appears and at each millisecond of the first 15.
TEST_F(ServedSysfs, AnEarlyKillLeavesNothingInTmp) {
  std::vector<std::string> args;
  for (int i = 0; i < 5; ++i) args.push_back("dir");
  for (int us = 0; us <= 15000; us += 1000) args.push_back(std::to_string(us));
  args.insert(args.end(), {"--", WATCH_CHILD_PATH});
  hwbtest::ChildResult r = hwbtest::run_child(KILL_EARLY_PATH, {}, args);
  if (r.status == 77) GTEST_SKIP() << r.err;
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(left_in_tmp(r.out), "") << "left in /tmp";
}

// A chosen board's kernel files and a control FIFO the board made go too,
// wherever in the first 30 ms the kill comes: 40 runs at moments drawn anew
// each time (the seed is in the failure).
TEST_F(ServedSysfs, AnEarlyKillLeavesNoBoardFilesNorFifo) {
  unsigned seed = std::random_device{}();
  std::mt19937 draw(seed);
  std::vector<std::string> args;
  for (int i = 0; i < 40; ++i) args.push_back(std::to_string(std::uniform_int_distribution<int>(0, 30000)(draw)));
  args.insert(args.end(), {"--", WATCH_CHILD_PATH});
  hwbtest::ChildResult r =
      hwbtest::run_child(KILL_EARLY_PATH, {{"HWBRIDGE_SIM_BOARD", "pi3"}, {"HWBRIDGE_SIM_CONTROL", "/tmp/ctl"}}, args);
  if (r.status == 77) GTEST_SKIP() << r.err;
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(left_in_tmp(r.out, "ctl"), "") << "left in /tmp, seed " << seed;
}

// ---------------------------------------------------------------------------
// However the program ends, right after a write to the UART: the directories
// and the FIFO the board made go, and the bytes reach the trace (the reaper
// logs what the program's end left in the pty, or its reader had taken and
// not logged).

struct End {
  const char* how;  // ending_child's word
  int status;
  // An exec that follows the write at once often comes while the board's
  // reader is in its read of the master: bytes the kernel hands over in that
  // instant are lost (see docs/virtual-board.md).
  bool bytes_kept;
  // Under qemu-arm (the 32-bit suite) the emulator carries out a fatal
  // signal's default action itself and lets the board's reader run on
  // meanwhile, so an end by SIGTERM or abort falls in that instant too; and
  // the reader, emulated, is slow enough that a SIGKILL finds it between
  // its read and its record now and then (once in a busy 32-bit run).
  bool bytes_kept_emulated;
  friend void PrintTo(const End& e, std::ostream* os) { *os << e.how; }
};

#if defined(__arm__)
constexpr bool UNDER_QEMU_ARM = true;
#else
constexpr bool UNDER_QEMU_ARM = false;
#endif

class ProgramEnd : public testing::TestWithParam<End> {};

// The bytes of the trace's uart_rx lines, once they are all there.
std::string uart_rx_text(const std::string& trace, const std::string& expected) {
  std::string text;
  wait_for(
      [&] {
        text.clear();
        for (const hwsim::TraceEvent& e : hwbtest::read_trace(trace, "uart_rx")) text += e.str("text");
        return text == expected;
      },
      30);
  return text;
}

TEST_P(ProgramEnd, LeavesNothingAndItsLastBytesReachTheTrace) {
  const End& e = GetParam();
  std::string trace = hwbtest::temp_path(std::string("end-") + e.how + ".jsonl");
  std::string control = hwbtest::temp_path(std::string("end-") + e.how + ".ctl");
  hwbtest::ChildResult r = hwbtest::run_child(
      ENDING_CHILD_PATH,
      {{"HWBRIDGE_SIM_BOARD", "pi3"}, {"HWBRIDGE_SIM_CONTROL", control}, {"HWBRIDGE_SIM_TRACE", trace}}, {e.how});
  EXPECT_EQ(r.status, e.status) << r.err;
  std::istringstream out(r.out);
  std::string sysfs, tree, serial0;
  std::getline(out, sysfs);
  std::getline(out, tree);
  std::getline(out, serial0);
  ASSERT_FALSE(sysfs.empty() || tree.empty() || serial0.empty()) << r.out;
  EXPECT_EQ(std::filesystem::path(tree).parent_path(), std::filesystem::path(serial0).parent_path());
  EXPECT_EQ(left_of(sysfs), "");
  EXPECT_EQ(left_of(std::filesystem::path(tree).parent_path()), "");
  EXPECT_EQ(left_of(control), "");
  if (UNDER_QEMU_ARM ? e.bytes_kept_emulated : e.bytes_kept) {
    EXPECT_EQ(uart_rx_text(trace, "bye\r\n"), "bye\r\n");
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(End, ProgramEnd, testing::Values(
    End{"exit", 0, true, true},
    End{"_exit", 0, true, true},
    End{"term", 128 + SIGTERM, true, false},
    End{"kill", 128 + SIGKILL, true, false},
    End{"abort", 128 + SIGABRT, true, false},
    End{"exec", 0, false, false}),
    [](const testing::TestParamInfo<End>& info) { return std::string(info.param.how[0] == '_' ? "underscore_exit" : info.param.how); });
// clang-format on

// ---------------------------------------------------------------------------
// However the program is started: the server is hwbridge-sysfs, not the
// program's file run again, so the loader or valgrind in its place changes
// nothing. The levels driven through the stand-in's .control reach the
// program's pins, and its handler runs on their edges.

struct Launch {
  const char* name;
  std::vector<std::string> launcher;
  friend void PrintTo(const Launch& l, std::ostream* os) { *os << l.name; }
};

// The dynamic loader this program was started by, as its own PT_INTERP names it.
std::string loader() {
  std::string path;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          if (info->dlpi_phdr[i].p_type == PT_INTERP) {
            *static_cast<std::string*>(out) =
                reinterpret_cast<const char*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
          }
        }
        return 1;  // the program itself comes first
      },
      &path);
  return path;
}

class StartedThrough : public ServedSysfs, public testing::WithParamInterface<Launch> {};

TEST_P(StartedThrough, ServesThePinsLevelsAndEdges) {
  const Launch& l = GetParam();
  if (!l.launcher.empty() && l.launcher[0].empty()) GTEST_SKIP() << l.name << " is not installed";
  if (std::string(l.name) == "Valgrind" && (hwbtest::under_address_sanitizer || hwbtest::under_thread_sanitizer)) {
    GTEST_SKIP() << "a sanitizer's program does not run under valgrind";
  }
  std::vector<std::string> argv = l.launcher;
  argv.push_back(WATCH_CHILD_PATH);
  Job job(argv);
  std::string dir = job.line(120);
  ASSERT_TRUE(served(dir)) << "'" << dir << "'";
  ASSERT_TRUE(hwbtest::sysfs_wait_waiting(dir, 18, 1, 60000)) << "the pin thread is not in poll";
  for (int level : {1, 0}) {
    hwbtest::sysfs_set_level(dir, 18, level);
    ASSERT_TRUE(hwbtest::sysfs_wait_waiting(dir, 18, 1, 60000)) << "the pin thread is not back in poll";
  }
  job.say("\n");
  EXPECT_EQ(job.line(), "calls=2 level=0");
  EXPECT_EQ(job.line(), "toggled 0");
  job.say("\n");
  EXPECT_EQ(job.wait(120), 0);
  EXPECT_EQ(left_of(dir), "");
}

INSTANTIATE_TEST_SUITE_P(Launch, StartedThrough,
                         testing::Values(Launch{"Nothing", {}}, Launch{"TheLoader", {loader()}},
                                         Launch{"Valgrind", {VALGRIND_PATH, "-q"}}),
                         [](const testing::TestParamInfo<Launch>& info) { return std::string(info.param.name); });

// A global of the program that truncates its log file as it is constructed
// runs once: the log keeps what main wrote. A variable in the environment
// that once told a run of the program to serve changes nothing.
struct Setting {
  const char* name;
  std::map<std::string, std::string> env;
  friend void PrintTo(const Setting& s, std::ostream* os) { *os << s.name; }
};

class RunOnce : public ServedSysfs, public testing::WithParamInterface<Setting> {};

TEST_P(RunOnce, TheProgramsGlobalsAndMainRunOnce) {
  std::string cwd = hwbtest::temp_path("run");
  std::filesystem::create_directory(cwd);
  Job job({WATCH_CHILD_PATH}, GetParam().env, cwd);
  std::string dir = job.line();
  ASSERT_TRUE(served(dir)) << "'" << dir << "'";
  job.say("\n\n");
  EXPECT_EQ(job.wait(), 0);
  EXPECT_EQ(hwbtest::read_file(cwd + "/run.log"), "main\ntoggled 0\n");
  EXPECT_EQ(left_of(dir), "");
}

INSTANTIATE_TEST_SUITE_P(Environment, RunOnce,
                         testing::Values(Setting{"AsItIs", {}},
                                         Setting{"StrayServerSetting",
                                                 {{"HWBRIDGE_SIM_SYSFS_SERVER", "3:4:/tmp/hwbAAAAAA"}}}),
                         [](const testing::TestParamInfo<Setting>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A server that does not answer

// The processes other than `except` whose environment holds `tag`.
std::vector<pid_t> tagged(const std::string& tag, pid_t except) {
  std::vector<pid_t> pids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = std::stoi(name);
    std::string env = hwbtest::read_file("/proc/" + name + "/environ");
    if (pid != except && pid != getpid() && env.find(tag + '\0') != std::string::npos) pids.push_back(pid);
  }
  return pids;
}

bool stopped(pid_t pid) {
  std::string stat = hwbtest::read_file("/proc/" + std::to_string(pid) + "/stat");
  size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'T';
}

// Level changes of a watched line go to the server without waiting for it:
// with the server stopped, the writes of the watched pin finish. Once it
// goes on it shows the last level, and the changes it did not see one by
// one wake the handler: a pulse that ends where it began too.
struct Writes {
  const char* name;
  int count;
  int last_level;
  friend void PrintTo(const Writes& w, std::ostream* os) { *os << w.name; }
};

class StoppedServer : public ServedSysfs, public testing::WithParamInterface<Writes> {};

TEST_P(StoppedServer, DoesNotHoldTheProgramUp) {
  const Writes& w = GetParam();
  const std::string job_name = std::to_string(getpid()) + "-stopped-server";
  Job job({WATCH_CHILD_PATH, std::to_string(w.count)}, {{"HWBTEST_JOB", job_name}});
  std::string dir = job.line();
  ASSERT_TRUE(served(dir)) << "'" << dir << "'";
  ASSERT_TRUE(hwbtest::sysfs_wait_waiting(dir, 18)) << "the pin thread is not in poll";
  const unsigned before = hwbtest::sysfs_line(dir, 18).changes;
  std::vector<pid_t> server = tagged("HWBTEST_JOB=" + job_name, job.pid());
  ASSERT_FALSE(server.empty()) << "no server found";
  for (pid_t pid : server) kill(pid, SIGSTOP);
  EXPECT_TRUE(wait_for([&] { return std::all_of(server.begin(), server.end(), stopped); }, 30));
  job.say("\n");
  EXPECT_EQ(job.line(), "calls=0 level=0");
  std::string toggled = job.line(120);
  for (pid_t pid : server) kill(pid, SIGCONT);
  EXPECT_EQ(toggled, "toggled " + std::to_string(w.count));
  // Neither the level (a pulse ends where it began) nor the pin thread in
  // poll tells that the server has caught up: the count of changes does.
  // Once it shows them all, the wake-up they make has ended when the pin
  // thread is back in poll.
  hwbtest::SysfsLine line;
  EXPECT_TRUE(wait_for(
      [&] {
        line = hwbtest::sysfs_line(dir, 18);
        return line.changes - before == static_cast<unsigned>(w.count);
      },
      30))
      << "the server took " << line.changes - before << " of the " << w.count << " changes";
  EXPECT_EQ(line.level, w.last_level) << "the last level is not shown";
  EXPECT_TRUE(hwbtest::sysfs_wait_waiting(dir, 18)) << "the pin thread is not back in poll";
  job.say("\n");
  EXPECT_EQ(job.line(), "calls=1 level=" + std::to_string(w.last_level));
  EXPECT_EQ(job.wait(), 0);
  EXPECT_EQ(left_of(dir), "");
}

INSTANTIATE_TEST_SUITE_P(Writes, StoppedServer,
                         testing::Values(Writes{"TwoHundredThousand", 200001, 1}, Writes{"APulse", 2, 0}),
                         [](const testing::TestParamInfo<Writes>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Nothing a program does wedges the mount: every request is answered, and
// a process in one can be killed.

// Kills `pids` unless it is let go within `seconds`. A process whose FUSE
// request is never answered cannot be killed itself, but the server's end
// fails the request: a regression fails the test rather than hanging it.
class Watchdog {
 public:
  Watchdog(std::vector<pid_t> pids, int seconds)
      : thread_([this, pids, seconds] {
          std::unique_lock<std::mutex> hold(lock_);
          if (let_go_.wait_for(hold, std::chrono::seconds(seconds), [this] { return done_; })) return;
          for (pid_t pid : pids) kill(pid, SIGKILL);
        }) {}
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      done_ = true;
    }
    let_go_.notify_all();
    thread_.join();
  }

 private:
  std::mutex lock_;
  std::condition_variable let_go_;
  bool done_ = false;
  std::thread thread_;
};

// `ls` of the directory, within the watchdog's time.
std::vector<std::string> listed(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) names.push_back(entry.path().filename());
  return names;
}

bool has(const std::vector<std::string>& names, const char* name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether `pid` has ended within `seconds`, through a pidfd: the process
// need not be a child of this one.
bool ends_within(int pidfd, int seconds) {
  pollfd ended{pidfd, POLLIN, 0};
  int ready;
  while ((ready = poll(&ended, 1, seconds * 1000)) < 0 && errno == EINTR) {
  }
  return ready == 1;
}

int pidfd_of(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// A child the program forked keeps the directory served after the program
// has ended, but nothing takes levels any more: its write to .control fails
// at once, the directory lists, and the child dies of SIGKILL.
TEST_F(ServedSysfs, AChildThatOutlivesTheProgramDrivesNothingAndWedgesNothing) {
  const std::string job_name = std::to_string(getpid()) + "-forked-child";
  Job job({FORK_CHILD_PATH, "control"}, {{"HWBTEST_JOB", job_name}});
  std::string dir = job.line();
  ASSERT_TRUE(served(dir)) << "'" << dir << "'";
  std::string child_line = job.line();
  ASSERT_EQ(child_line.rfind("child=", 0), 0u) << "'" << child_line << "'";
  pid_t child = std::stoi(child_line.substr(6));
  int child_end = pidfd_of(child);
  ASSERT_GE(child_end, 0) << std::strerror(errno);
  EXPECT_EQ(job.wait(), 0);
  {
    Watchdog dog(tagged("HWBTEST_JOB=" + job_name, 0), 40);
    EXPECT_EQ(job.line(20), "control=ENODEV");
    std::vector<std::string> names = listed(dir);
    EXPECT_TRUE(has(names, ".control") && has(names, "gpio18")) << names.size() << " names";
    kill(child, SIGKILL);
    EXPECT_TRUE(ends_within(child_end, 20)) << "the child outlived SIGKILL";
  }
  close(child_end);
  EXPECT_EQ(left_of(dir), "");
}

// The number of the system call `pid` is in ("running" when in none, ""
// once it is gone).
std::string in_system_call(pid_t pid) {
  std::string text = hwbtest::read_file("/proc/" + std::to_string(pid) + "/syscall");
  return text.substr(0, text.find(' '));
}

// A stopped program takes no level: a write to .control waits, holding up
// no other request, and the writer can be killed meanwhile. Once the
// program goes on it ends as it would have.
TEST_F(ServedSysfs, AWriteThatWaitsForAStoppedProgramCanBeKilled) {
  const std::string job_name = std::to_string(getpid()) + "-stopped-board";
  Job job({WATCH_CHILD_PATH}, {{"HWBTEST_JOB", job_name}});
  std::string dir = job.line();
  ASSERT_TRUE(served(dir)) << "'" << dir << "'";
  ASSERT_TRUE(hwbtest::sysfs_wait_waiting(dir, 18)) << "the pin thread is not in poll";
  kill(job.pid(), SIGSTOP);
  EXPECT_TRUE(wait_for([&] { return stopped(job.pid()); }, 30));
  std::string control = dir + "/.control";
  pid_t writer = fork();
  if (writer == 0) {
    int fd = open(control.c_str(), O_WRONLY | O_CLOEXEC);
    _exit(fd >= 0 && write(fd, "18=1\n", 5) == 5 ? 0 : 1);
  }
  ASSERT_GT(writer, 0);
  {
    Watchdog dog(tagged("HWBTEST_JOB=" + job_name, job.pid()), 40);
    EXPECT_TRUE(wait_for([&] { return in_system_call(writer) == std::to_string(SYS_write); }, 20))
        << "the writer is not in its write";
    EXPECT_TRUE(has(listed(dir), "gpio18"));
    kill(writer, SIGKILL);
    int status = 0;
    EXPECT_TRUE(wait_for([&] { return waitpid(writer, &status, WNOHANG) == writer; }, 20))
        << "the writer outlived SIGKILL";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  }
  kill(job.pid(), SIGCONT);
  job.say("\n\n");
  EXPECT_EQ(job.wait(), 0);
  EXPECT_EQ(left_of(dir), "");
}

}  // namespace
