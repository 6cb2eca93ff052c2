// SPDX-License-Identifier: MIT
// hwbridge-sysfs acts as the kernel's sysfs GPIO directory where a program
// could tell the difference; the interrupt tests rely on that.
#include "sysfs_emulator.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "gtest/gtest.h"
#include "sysfs_gtest.h"
#include "trace_file.h"

using hwbtest::SysfsEmulator;

namespace {

// Runs the sysfs GPIO emulator and talks to it as a program would, through open, read, write and
// poll on files below its directory, checking byte counts, errno values and file texts. A test
// calls start() first and returns when that gives false. After that, put() and get() open and
// close the file on each call, while the edge test keeps one descriptor open, because what poll
// reports depends on what that descriptor has read. GoogleTest builds a new fixture for each test,
// so exported lines and the write log do not carry over.
class Emulator : public testing::Test {
 protected:
  // False when the test cannot go on: skipped, or failed to mount.
  bool start(const std::vector<std::string>& args = {}) {
    std::string why = hwbtest::start_or_why(emulator, "", args);
    // GTEST_SKIP() expands to a plain return, which a function returning bool cannot hold, hence
    // the void lambda. A failure already recorded is left to stand without a skip on top.
    if (!why.empty() && !HasFailure()) [&] { GTEST_SKIP() << why; }();
    return why.empty();
  }

  // What write(2) gave: the count or -errno.
  int put(const std::string& file, const std::string& text) {
    int fd = open((emulator.dir() + "/" + file).c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) return -errno;
    ssize_t n = write(fd, text.data(), text.size());
    // errno is taken before close(), which may overwrite it.
    int result = n < 0 ? -errno : static_cast<int>(n);
    close(fd);
    return result;
  }

  std::string get(const std::string& file) { return hwbtest::read_file(emulator.dir() + "/" + file); }

  bool exists(const std::string& file) { return std::filesystem::exists(emulator.dir() + "/" + file); }

  SysfsEmulator emulator;
};

short poll_now(int fd) {
  pollfd entry = {fd, POLLPRI, 0};
  // The zero timeout makes this a snapshot: no event gives 0 at once. poll reports POLLERR
  // although only POLLPRI was asked for, so callers compare with both.
  return poll(&entry, 1, 0) == 1 ? entry.revents : 0;
}

TEST_F(Emulator, ExportAndUnexportAnswerAsTheKernelDoes) {
  if (!start()) return;
  ASSERT_EQ(put("export", "18"), 2);
  EXPECT_EQ(get("gpio18/edge"), "none\n");
  EXPECT_EQ(get("gpio18/value"), "0\n");
  struct Step {
    const char* file;
    const char* text;
    int result;
  };
  // The rows share one emulator and depend on their order: the second unexport fails only because
  // the first succeeded. Accepted writes give their length, so "falling\n" is 8.
  const Step steps[] = {
      {"export", "18", -EBUSY},
      {"export", "0x12\n", -EBUSY},  // the same line, as the kernel parses numbers
      {"export", "54", -EINVAL},     // past the last line
      {"export", "abc", -EINVAL},
      {"gpio18/edge", "sideways", -EINVAL},
      {"gpio18/edge", "falling\n", 8},
      {"gpio18/value", "1", -EPERM},  // an input
      {"unexport", "18", 2},
      {"unexport", "18", -EINVAL},  // no longer exported
      // White space that strtol would skip and the kernel does not.
      {"export", "\r18", -EINVAL},
      {"export", "\v18", -EINVAL},
      {"export", "\f18", -EINVAL},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(put(s.file, s.text), s.result) << s.file << " <- \"" << s.text << "\"";
  }
  EXPECT_FALSE(exists("gpio18"));
  // Every write is in the log, refused ones too.
  ASSERT_EQ(emulator.writes().size(), std::size(steps) + 1);
  // Entry 0 is the export before the table and entry 1 the first row, so entry 2 is the "0x12\n"
  // row.
  EXPECT_EQ(emulator.writes()[2], (hwbtest::SysfsWrite{"export", "0x12\n", -EBUSY}));
}

TEST_F(Emulator, ValueFileReportsAnEdgeOnceInTheSelectedDirection) {
  if (!start()) return;
  ASSERT_EQ(put("export", "23"), 2);
  ASSERT_EQ(put("gpio23/edge", "rising"), 6);
  int fd = open((emulator.dir() + "/gpio23/value").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // Zeroed so that the two bytes read later are a terminated string.
  char buf[8] = {};
  EXPECT_EQ(poll_now(fd), POLLPRI | POLLERR) << "a fresh value file reports until it is read";
  EXPECT_EQ(read(fd, buf, 4), 2);
  EXPECT_EQ(poll_now(fd), 0);

  hwbtest::sysfs_set_level(emulator.dir(), 23, 1);
  EXPECT_EQ(poll_now(fd), POLLPRI | POLLERR);
  EXPECT_EQ(poll_now(fd), POLLPRI | POLLERR) << "reported until read";
  // The earlier read left the offset at 2; without the rewind this one would not start at the
  // level.
  lseek(fd, 0, SEEK_SET);
  EXPECT_EQ(read(fd, buf, 4), 2);
  EXPECT_STREQ(buf, "1\n");
  EXPECT_EQ(poll_now(fd), 0);
  hwbtest::sysfs_set_level(emulator.dir(), 23, 0);
  EXPECT_EQ(poll_now(fd), 0) << "a falling edge on a rising-edge line";
  EXPECT_EQ(hwbtest::sysfs_line(emulator.dir(), 23).open, 1);

  ASSERT_EQ(put("unexport", "23"), 2);
  lseek(fd, 0, SEEK_SET);
  EXPECT_EQ(read(fd, buf, 4), -1);
  EXPECT_EQ(errno, ENODEV) << "a value file kept open across an unexport";
  close(fd);
}

TEST_F(Emulator, ControlRefusesNumbersOutOfRange) {
  if (!start()) return;
  ASSERT_EQ(put("export", "18"), 2);
  // Each would set line 18 high if taken modulo 2^32.
  for (const char* item : {"4294967314=1", "18=4294967297", "18446744073709551634=1"}) {
    EXPECT_EQ(put(".control", item), -EINVAL) << item;
  }
  EXPECT_EQ(get("gpio18/value"), "0\n");
  // The same form with numbers in range is accepted, so the refusals above come from the range and
  // not the syntax.
  EXPECT_EQ(put(".control", "18=1"), 4);
  EXPECT_EQ(get("gpio18/value"), "1\n");
}

TEST_F(Emulator, ChipsNumberTheLinesFromTheirBase) {
  // The chips cover 504 to 511 and 512 to 565.
  if (!start({"--chip", "512", "--chip", "504:raspberrypi-exp-gpio:8"})) return;
  std::set<std::string> chips;
  // Directory order is unspecified; the set makes the comparison independent of it.
  for (const auto& e : std::filesystem::directory_iterator(emulator.dir())) {
    std::string name = e.path().filename();
    if (name.rfind("gpiochip", 0) == 0) chips.insert(name);
  }
  EXPECT_EQ(chips, (std::set<std::string>{"gpiochip504", "gpiochip512"}));
  EXPECT_EQ(get("gpiochip512/base"), "512\n");
  EXPECT_EQ(get("gpiochip512/label"), "pinctrl-bcm2835\n");
  EXPECT_EQ(get("gpiochip512/ngpio"), "54\n");
  EXPECT_EQ(get("gpiochip504/label"), "raspberrypi-exp-gpio\n");

  EXPECT_EQ(put("export", "18"), -EINVAL) << "no chip covers 18";
  EXPECT_EQ(put("export", "530"), 3);
  EXPECT_EQ(put("export", "505"), 3) << "a line of the other chip";
  hwbtest::sysfs_set_level(emulator.dir(), 18, 1);
  EXPECT_EQ(get("gpio530/value"), "1\n") << "BCM line 18 is gpio530";
  EXPECT_EQ(get("gpio505/value"), "0\n");
}

}  // namespace
