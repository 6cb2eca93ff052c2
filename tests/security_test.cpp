// SPDX-License-Identifier: MIT
// What a program on the real-board variant takes from its caller: no
// environment variable, no path but the board's fixed ones, and no
// descriptor through an exec.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "child.h"

namespace {

const char* const SIM_SETTINGS[] = {
    "HWBRIDGE_SIM_CPUINFO", "HWBRIDGE_SIM_MEM",   "HWBRIDGE_SIM_TTY", "HWBRIDGE_SIM_UART_PEER",
    "HWBRIDGE_SIM_MODEM",   "HWBRIDGE_SIM_SYSFS", "HWBRIDGE_SIM_I2C", "HWBRIDGE_SIM_SPI",
    "HWBRIDGE_SIM_INPUTS",  "HWBRIDGE_SIM_TRACE", "HWBRIDGE_SIM_VCD",
};

hwbtest::ChildResult run_watched(const std::vector<std::string>& args = {}) {
  std::map<std::string, std::string> env;
  for (const char* name : SIM_SETTINGS) env[name] = std::string("/tmp/from-the-caller/") + name;
  return hwbtest::run_child(REAL_BOARD_CHILD_PATH, env, args);
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The files a watched run opened (or asked about), and the one variable it
// may read: the path to take, which chooses between two sets of fixed files.
std::set<std::string> opened_files(const hwbtest::ChildResult& r) {
  std::set<std::string> opened;
  for (const std::string& line : lines(r.err)) {
    if (line.rfind("getenv ", 0) == 0) {
      EXPECT_EQ(line, "getenv HWBRIDGE_BACKEND");
    }
    if (line.rfind("open ", 0) == 0 || line.rfind("access ", 0) == 0) opened.insert(line.substr(line.find(' ') + 1));
  }
  return opened;
}

TEST(RealBoard, ReadsNoEnvironmentAndOpensOnlyTheBoardsFiles) {
  hwbtest::ChildResult r = run_watched();
  ASSERT_EQ(r.status, 0) << r.err;
  std::set<std::string> opened = opened_files(r);
  // Without serial0, Serial.begin looks for the PL011's Bluetooth child
  // before it opens ttyAMA0.
  EXPECT_EQ(opened, (std::set<std::string>{"/proc/device-tree/compatible", "/proc/cpuinfo", "/dev/mem", "/dev/serial0",
                                           "/proc/device-tree/soc/serial@7e201000/bluetooth", "/dev/ttyAMA0",
                                           "/sys/class/gpio", "/sys/class/gpio/export", "/sys/class/gpio/gpio18/edge",
                                           "/sys/class/gpio/gpio18/value", "/sys/class/gpio/unexport"}));
}

// The kernel path looks for its GPIO chip in /dev (which the watch makes
// no directory) and ends there: no memory file, no sysfs.
TEST(RealBoard, TheKernelPathOpensNeitherMemoryNorSysfs) {
  std::map<std::string, std::string> env;
  env["HWBRIDGE_BACKEND"] = "kernel";
  hwbtest::ChildResult r = hwbtest::run_child(REAL_BOARD_CHILD_PATH, env);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(opened_files(r),
            (std::set<std::string>{"/proc/device-tree/compatible", "/proc/cpuinfo", "/dev/serial0", "/dev"}));
  EXPECT_NE(r.err.find("hwbridge: /dev: Not a directory\n"), std::string::npos) << r.err;
}

TEST(RealBoard, NoDescriptorOfTheLibrarySurvivesAnExec) {
  hwbtest::ChildResult r = run_watched({"exec"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The library's files are all stand-ins, memory files and /dev/null, at
  // the lowest free numbers; the shell moves its own to 10 and up.
  for (const std::string& line : lines(r.out)) {
    int fd = std::stoi(line);
    if (fd < 3 || fd >= 10) continue;
    EXPECT_EQ(line.find("memfd:"), std::string::npos) << line;
    EXPECT_EQ(line.find("/dev/null"), std::string::npos) << line;
  }
}

}  // namespace
