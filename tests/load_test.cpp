// SPDX-License-Identifier: MIT
// Load and fault tests: volumes and rates well past what the other tests
// use, and ports and files that fail under the library. They take minutes,
// so they run only when HWBRIDGE_TEST_LOAD is set (scripts/test-load).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

#include "child.h"
#include "serial_pty.h"
#include "sysfs_gtest.h"
#include "trace_file.h"

namespace {

#define SKIP_UNLESS_LOAD_RUN()                      \
  if (std::getenv("HWBRIDGE_TEST_LOAD") == nullptr) \
  GTEST_SKIP() << "a load test: runs with HWBRIDGE_TEST_LOAD=1 (scripts/test-load)"

// ---------------------------------------------------------------------------
// Serial: volume and a port that goes away

class SerialLoad : public serialtest::SerialOnPty {};

// Every byte value, in an order no short period repeats.
std::string pattern(size_t n) {
  std::string bytes(n, '\0');
  std::mt19937 random(2748);
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

TEST_F(SerialLoad, TenMegabytesThroughAnEchoArriveByteForByte) {
  SKIP_UNLESS_LOAD_RUN();
  constexpr size_t CHUNK = 1024, TOTAL = 10000 * CHUNK;
  std::thread echo([&] {
    char buf[4096];
    size_t echoed = 0;
    while (echoed < TOTAL) {
      ssize_t n = ::read(pty.master, buf, sizeof buf);
      if (n <= 0) return;
      for (ssize_t done = 0; done < n;) {
        ssize_t w = ::write(pty.master, buf + done, static_cast<size_t>(n - done));
        if (w <= 0) return;
        done += w;
      }
      echoed += static_cast<size_t>(n);
    }
  });
  Serial.setTimeout(2000000);
  std::string sent = pattern(TOTAL);
  std::vector<char> back(CHUNK);
  size_t wrong = 0, at = 0;
  for (; at < TOTAL; at += CHUNK) {
    Serial.write(&sent[at], static_cast<int>(CHUNK));
    int got = Serial.readBytes(back.data(), static_cast<int>(CHUNK));
    ASSERT_EQ(got, static_cast<int>(CHUNK)) << "at byte " << at;
    for (size_t i = 0; i < CHUNK; ++i) wrong += back[i] != sent[at + i];
  }
  echo.join();
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(Serial.available(), 0);
}

// The far end hangs up `ms` from now, while the call under test waits.
std::thread hang_up_later(serialtest::Pty& pty, int ms) {
  return std::thread([&pty, ms] {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    pty.close_master();
  });
}

// A number begun before the hang-up is returned as a time-out would end it.
TEST_F(SerialLoad, AHangUpMidNumberReturnsTheNumberBegun) {
  pty.send("x-42");
  std::thread hang_up = hang_up_later(pty, 100);
  EXPECT_EQ(Serial.parseInt(), -42);
  hang_up.join();
}

// Runs `operation` in a forked child whose standard error is kept; the
// far end hangs up `ms` after the fork, when this process lets go of the
// pty's master (a death test's parent would keep it open).
hwbtest::ChildResult hang_up_during(serialtest::Pty& pty, int ms, void (*operation)()) {
  int err[2];
  EXPECT_EQ(pipe(err), 0);
  pid_t child = fork();
  if (child == 0) {
    dup2(err[1], STDERR_FILENO);
    pty.close_master();
    operation();
    _exit(0);
  }
  close(err[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  pty.close_master();
  hwbtest::ChildResult r;
  char buf[256];
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) r.err.append(buf, static_cast<size_t>(n));
  close(err[0]);
  int status = 0;
  waitpid(child, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// The library's message; LeakSanitizer may add a word of its own after it
// in a forked child (it still lists the threads the parent had).
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

// A timed read on a port that hung up cannot count what is waiting: it ends
// the program as a failed available() does.
TEST_F(SerialLoad, AHangUpMidReadEndsTheProgramAsAFailedCount) {
  Serial.setTimeout(2000000);
  pty.send("abc");
  hwbtest::ChildResult r = hang_up_during(pty, 100, [] {
    char buf[8];
    Serial.readBytes(buf, 8);
  });
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(first_line(r.err), "Failed to get byte count on serial.\n");
}

// Still waiting for its first digit, a parser has nothing to return.
TEST_F(SerialLoad, AHangUpBeforeTheNumberEndsTheProgramAsAFailedCount) {
  pty.send("junk");
  hwbtest::ChildResult r = hang_up_during(pty, 100, [] { Serial.parseInt(); });
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(first_line(r.err), "Failed to get byte count on serial.\n");
}

// ---------------------------------------------------------------------------
// Start-up on a cpuinfo far larger than the kernel's

struct HugeCpuinfo {
  const char* name;
  std::string text;
  const char* rev;
  friend void PrintTo(const HugeCpuinfo& c, std::ostream* os) { *os << c.name; }
};

class CpuinfoFile : public testing::TestWithParam<HugeCpuinfo> {};

TEST_P(CpuinfoFile, AHugeFileIsReadToItsRevisionLine) {
  std::string path = hwbtest::temp_path("cpuinfo");
  std::ofstream(path) << GetParam().text;
  hwbtest::ChildResult r = hwbtest::run_child(STARTUP_CHILD_PATH, {{"HWBRIDGE_SIM_CPUINFO", path}}, {"rev"});
  std::remove(path.c_str());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find(' ', 10)), std::string("main\nrev=") + GetParam().rev);
}

std::string many_lines(size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += "processor\t: " + std::to_string(i % 4) + "\n";
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    EightMegabytes, CpuinfoFile,
    testing::Values(HugeCpuinfo{"RevisionAtTheEnd", many_lines(500000) + "Revision\t: 0002\n", "1"},
                    HugeCpuinfo{"NoRevisionLastLineDecides", many_lines(500000) + "Serial\t: 0013\n", "1"},
                    HugeCpuinfo{"OneLineOfEightMegabytes", "Revision\t: 000e" + std::string(8 << 20, ' ') + "\n", "2"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Pin changes through the sysfs emulator

class PinLoad : public testing::Test {
 protected:
  void SetUp() override {
    SKIP_UNLESS_LOAD_RUN();
    std::string why = hwbtest::start_or_why(emulator);
    if (!why.empty()) GTEST_SKIP() << why;
  }

  // One allocator arena, as for the reclaim test: a pin thread that first
  // allocates while the one it replaces is still ending would get one of its
  // own, 64 MiB of address space that the cycles' count would take for growth.
  hwbtest::ChildResult run(const std::vector<std::string>& args, int timeout_s) {
    return hwbtest::run_child(LOAD_CHILD_PATH, {{"HWBRIDGE_SIM_SYSFS", emulator.dir()}, {"MALLOC_ARENA_MAX", "1"}},
                              args, {}, timeout_s);
  }

  // "edges=N calls=M" of a burst at `rate` per second.
  std::pair<int, int> burst(int rate, int seconds, bool paced = false) {
    std::vector<std::string> args = {"edges", std::to_string(rate), std::to_string(seconds)};
    if (paced) args.push_back("paced");
    hwbtest::ChildResult r = run(args, 2 * seconds + 60);
    int edges = -1, calls = -1;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::sscanf(r.out.c_str(), "edges=%d calls=%d", &edges, &calls), 2) << r.out;
    return {edges, calls};
  }

  hwbtest::SysfsEmulator emulator;
};

// Each edge waits until the pin's thread is back in poll (on a busy machine
// that can take longer than the millisecond between edges): then every edge
// is one call, none lost, none doubled.
TEST_F(PinLoad, EdgesAtOneKilohertzForTenSecondsAreEachCalledOnce) {
  auto [edges, calls] = burst(1000, 10, true);
  EXPECT_EQ(edges, 10000);
  EXPECT_EQ(calls, edges);
}

// Free-running, edges that come before the thread has read the last one fold
// into one call (as on the kernel's sysfs): recorded, not judged, beyond
// "never more calls than edges".
TEST_F(PinLoad, LossOfFreeRunningEdgesIsRecorded) {
  for (int rate : {1000, 5000, 20000}) {
    auto [edges, calls] = burst(rate, 2);
    EXPECT_LE(calls, edges);
    double loss = edges > 0 ? 100.0 * (edges - calls) / edges : 100.0;
    RecordProperty("loss_percent_at_" + std::to_string(rate), std::to_string(loss));
    std::printf("%d Hz: %d edges, %d calls, %.1f %% lost\n", rate, edges, calls, loss);
  }
}

TEST_F(PinLoad, TenThousandAttachDetachCyclesHoldNothingMore) {
  hwbtest::ChildResult r = run({"cycles", "10000"}, 600);
  ASSERT_EQ(r.status, 0) << r.err;
  long fds[2], maps[2], vm[2], rss[2];
  ASSERT_EQ(std::sscanf(r.out.c_str(), "fds=%ld,%ld maps=%ld,%ld vm_kb=%ld,%ld rss_kb=%ld,%ld", &fds[0], &fds[1],
                        &maps[0], &maps[1], &vm[0], &vm[1], &rss[0], &rss[1]),
            8)
      << r.out;
  EXPECT_EQ(fds[1], fds[0]);
  EXPECT_EQ(maps[1], maps[0]);
  // Allocator arenas may settle a little after the first thousand cycles.
  EXPECT_LE(vm[1], vm[0] + 8 * 1024);
  EXPECT_LE(rss[1], rss[0] + 2 * 1024);
}

}  // namespace
