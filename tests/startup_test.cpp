// Start-up as a program sees it: the board revision, the mappings, and every
// failure that ends the process before main.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "child.h"
#include "gtest/gtest.h"
#include "trace_file.h"

using hwbtest::run_child;

namespace {

std::string write_file(const std::string& name, const std::string& content) {
  std::string path = hwbtest::temp_path(name);
  std::ofstream(path) << content;
  return path;
}

struct RevisionCase {
  const char* name;
  const char* cpuinfo;
  int rev;
  friend void PrintTo(const RevisionCase& c, std::ostream* os) { *os << c.name; }
};

class Revision : public testing::TestWithParam<RevisionCase> {};

TEST_P(Revision, DecidedByTheCharacterBeforeTheLineEnd) {
  auto r =
      run_child(STARTUP_CHILD_PATH, {{"HWBRIDGE_SIM_CPUINFO", write_file("cpuinfo", GetParam().cpuinfo)}}, {"rev"});
  ASSERT_EQ(r.status, 0) << r.err;
  int rev = GetParam().rev;
  EXPECT_EQ(r.out, "main\nrev=" + std::to_string(rev) + " pin8=" + (rev == 1 ? "21" : "27") +
                       " bsc0=" + (rev == 1 ? "0x20205000" : "0x20804000") + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cpuinfo, Revision,
    testing::Values(RevisionCase{"Code0002", "Hardware\t: BCM2835\nRevision\t: 0002\nSerial\t\t: 01\n", 1},
                    RevisionCase{"Code0003", "Revision\t: 0003\n", 1},
                    RevisionCase{"Code0004", "Revision\t: 0004\n", 2},
                    RevisionCase{"Code000e", "Revision\t: 000e\n", 2},
                    RevisionCase{"Code000f", "Revision\t: 000f\n", 2},
                    RevisionCase{"Code1000002", "Revision\t: 1000002\n", 1},
                    // From the first digit on: "02082\n".
                    RevisionCase{"Codea02082", "Revision\t: a02082\n", 1},
                    // Last line without its line end: the character two places before the end is '0'.
                    RevisionCase{"LastLineUnended", "Revision\t: 000e", 2},
                    // No "Revision" line (the lower-case one does not count): the last line decides.
                    RevisionCase{"LastLineDecides1", "revision\t: 0002\nSerial\t\t: 00000000c0ffee02\n", 1},
                    RevisionCase{"LastLineDecides2", "revision\t: 0002\nHardware\t: BCM2835\n", 2},
                    // A lone digit has no character two places before the end.
                    RevisionCase{"LoneDigit", "Revision\t: 7", 2}),
    [](const testing::TestParamInfo<RevisionCase>& info) { return info.param.name; });

TEST(Revision, ReadOnceThenCached) {
  std::string cpuinfo = write_file("cpuinfo", "Revision\t: 000e\n");
  auto r = run_child(STARTUP_CHILD_PATH, {{"HWBRIDGE_SIM_CPUINFO", cpuinfo}}, {"rev-after-rewrite", cpuinfo});
  EXPECT_EQ(r.out, "main\nrev=2\n");
}

struct FailureCase {
  const char* name;
  std::map<std::string, std::string> env;  // values starting with '@' name a file to make with that content
  std::string out;
  std::string err;
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class StartupFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(StartupFailure, EndsBeforeMainWithItsMessages) {
  std::map<std::string, std::string> env;
  for (const auto& [key, value] : GetParam().env) {
    env[key] = value[0] == '@' ? write_file("file", value.substr(1)) : value;
  }
  auto r = run_child(STARTUP_CHILD_PATH, env);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, GetParam().out);
  EXPECT_EQ(r.err, GetParam().err);
}

const std::string kNoRevision = "Unable to determine board revision from /proc/cpuinfo\n";
const std::string kGpioFailed = "Failed to map the physical GPIO registers into the virtual memory space.\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFailure,
    testing::Values(
        FailureCase{"NoCpuinfo",
                    {{"HWBRIDGE_SIM_CPUINFO", "/nonexistent/cpuinfo"}},
                    "",
                    "Unable to open /proc/cpuinfo. Cannot determine board reivision.\n"},
        // The revision is decided before the memory file is touched.
        FailureCase{"EmptyCpuinfo",
                    {{"HWBRIDGE_SIM_CPUINFO", "@"}, {"HWBRIDGE_SIM_MEM", "/nonexistent/mem"}},
                    "",
                    kNoRevision + "  (Info not found in: \n"},
        FailureCase{"LastLineWithoutDigit",
                    {{"HWBRIDGE_SIM_CPUINFO", "@processor\t: 0\nHardware\t: none\n"},
                     {"HWBRIDGE_SIM_MEM", "/nonexistent/mem"}},
                    "",
                    kNoRevision + "  (Info not found in: Hardware\t: none\n\n"},
        FailureCase{"NoMemoryFile",
                    {{"HWBRIDGE_SIM_MEM", "/nonexistent/mem"}},
                    "Failed to open /dev/mem, try checking permissions.\n" + kGpioFailed,
                    "bcm2835_init: Unable to open /dev/mem: No such file or directory\n"},
        // /dev/null opens but cannot be mapped.
        FailureCase{"UnmappableMemoryFile",
                    {{"HWBRIDGE_SIM_MEM", "/dev/null"}},
                    kGpioFailed,
                    "mmap: No such device\nbcm2835_init: bsc1 mmap failed: No such device\n"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(StartupFailure, MemoryFileWithoutPermission) {
  std::string mem = write_file("mem", "");
  hwbtest::RunAs user;
  if (geteuid() == 0) {
    // root opens any file: run the program as an unprivileged user instead.
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user 'nobody' to run as";
    user = {nobody->pw_uid, nobody->pw_gid};
    chmod(hwbtest::temp_dir().c_str(), 0755);  // the file's own mode is what refuses
  }
  chmod(mem.c_str(), 0600);
  auto r = run_child(STARTUP_CHILD_PATH, {{"HWBRIDGE_SIM_MEM", mem}}, {}, user);
  if (r.status == 126 || r.status == 127) GTEST_SKIP() << "user 'nobody' cannot run the child from this build tree";
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Failed to open /dev/mem, try checking permissions.\n" + kGpioFailed);
  EXPECT_EQ(r.err, "bcm2835_init: Unable to open /dev/mem: Permission denied\n");
}

TEST(Startup, NormalStartReachesMain) {
  auto r = run_child(STARTUP_CHILD_PATH);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "main\n");
  EXPECT_EQ(r.err, "");
}

TEST(Timing, InterruptedSleepEndsTheProcess) {
  auto r = run_child(STARTUP_CHILD_PATH, {}, {"interrupted-sleep"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "main\n");
  EXPECT_EQ(r.err, "Nano sleep system call failed \n");
}

TEST(Pins, BoardPin8FollowsTheRevision) {
  // Lines 21 (bits 3-5) and 27 (bits 21-23) share GPFSEL2; only the line of
  // this board's pin 8 changes, first to input, then to output.
  auto rev1 = run_child(STARTUP_CHILD_PATH, {{"HWBRIDGE_SIM_CPUINFO", write_file("cpuinfo", "Revision\t: 0002\n")}},
                        {"pin8-output"});
  EXPECT_EQ(rev1.out, "main\nline=21 gpfsel2=0xffffffc7\nline=21 gpfsel2=0xffffffcf\n");
  auto rev2 = run_child(STARTUP_CHILD_PATH, {}, {"pin8-output"});
  EXPECT_EQ(rev2.out, "main\nline=27 gpfsel2=0xff1fffff\nline=27 gpfsel2=0xff3fffff\n");
}

struct SettingCase {
  const char* variable;
  const char* value;
  friend void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.variable << "=" << c.value; }
};

class BadSetting : public testing::TestWithParam<SettingCase> {};

TEST_P(BadSetting, NamesTheVariableAndExits2BeforeMain) {
  auto r = run_child(STARTUP_CHILD_PATH, {{GetParam().variable, GetParam().value}});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(GetParam().variable), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Settings, BadSetting,
                         testing::Values(SettingCase{"HWBRIDGE_SIM_UART_PEER", "parrot"},
                                         SettingCase{"HWBRIDGE_SIM_SPI", "rom"},
                                         SettingCase{"HWBRIDGE_SIM_SPI", "flash@3"},
                                         SettingCase{"HWBRIDGE_SIM_INPUTS", "18=2"},
                                         SettingCase{"HWBRIDGE_SIM_INPUTS", "54=1"},
                                         SettingCase{"HWBRIDGE_SIM_INPUTS", "18=1,"},
                                         SettingCase{"HWBRIDGE_SIM_SYSFS", "/tmp/seventeen-chars"}));

}  // namespace
