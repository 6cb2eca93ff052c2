// SPDX-License-Identifier: MIT
// Start-up as a program sees it: the board revision, the mappings, and every
// failure that ends the process before main.
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>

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
  std::string cpuinfo;
  int rev;
  friend void PrintTo(const RevisionCase& c, std::ostream* os) { *os << c.name; }
};

// The library and the virtual board (the line it wires to board pin 8) agree.
class Revision : public testing::TestWithParam<RevisionCase> {};

TEST_P(Revision, DecidesBoardPin8AndTheI2CController) {
  auto r =
      run_child(STARTUP_CHILD_PATH, {{"HWBRIDGE_SIM_CPUINFO", write_file("cpuinfo", GetParam().cpuinfo)}}, {"rev"});
  ASSERT_EQ(r.status, 0) << r.err;
  int rev = GetParam().rev;
  const char* pin8 = rev == 1 ? "21" : "27";
  EXPECT_EQ(r.out, "main\nrev=" + std::to_string(rev) + " pin8=" + pin8 +
                       " bsc0=" + (rev == 1 ? "0x20205000" : "0x20804000") + " board_pin8=" + pin8 + "\n");
}

// The tail of a Raspberry Pi kernel's cpuinfo on a BCM2835 board.
std::string board_cpuinfo(const char* code) {
  return std::string(
             "processor\t: 0\nmodel name\t: ARMv6-compatible processor rev 7 (v6l)\n"
             "Hardware\t: BCM2835\nRevision\t: ") +
         code + "\nSerial\t\t: 00000000a1b2c3d4\n";
}

// Every BCM2835 board, old-style and new-style codes.
INSTANTIATE_TEST_SUITE_P(
    Boards, Revision,
    testing::Values(
        RevisionCase{"B_Rev1_0002", board_cpuinfo("0002"), 1}, RevisionCase{"B_Rev1_0003", board_cpuinfo("0003"), 1},
        RevisionCase{"B_Rev2_0004", board_cpuinfo("0004"), 2}, RevisionCase{"B_Rev2_0005", board_cpuinfo("0005"), 2},
        RevisionCase{"B_Rev2_0006", board_cpuinfo("0006"), 2}, RevisionCase{"A_0007", board_cpuinfo("0007"), 2},
        RevisionCase{"A_0008", board_cpuinfo("0008"), 2}, RevisionCase{"A_0009", board_cpuinfo("0009"), 2},
        RevisionCase{"B_Rev2_000d", board_cpuinfo("000d"), 2}, RevisionCase{"B_Rev2_000e", board_cpuinfo("000e"), 2},
        RevisionCase{"B_Rev2_000f", board_cpuinfo("000f"), 2}, RevisionCase{"BPlus_0010", board_cpuinfo("0010"), 2},
        RevisionCase{"CM1_0011", board_cpuinfo("0011"), 2}, RevisionCase{"APlus_0012", board_cpuinfo("0012"), 2},
        RevisionCase{"BPlus12_0013", board_cpuinfo("0013"), 2}, RevisionCase{"CM1_0014", board_cpuinfo("0014"), 2},
        RevisionCase{"APlus_0015", board_cpuinfo("0015"), 2},
        RevisionCase{"APlus11_900021", board_cpuinfo("900021"), 2},
        RevisionCase{"BPlus12_900032", board_cpuinfo("900032"), 2},
        RevisionCase{"CM1_900061", board_cpuinfo("900061"), 2},
        RevisionCase{"Zero12_900092", board_cpuinfo("900092"), 2},
        RevisionCase{"Zero13_900093", board_cpuinfo("900093"), 2},
        RevisionCase{"Zero12_920092", board_cpuinfo("920092"), 2},
        RevisionCase{"Zero13_920093", board_cpuinfo("920093"), 2},
        RevisionCase{"ZeroW_9000c1", board_cpuinfo("9000c1"), 2},
        // The warranty bit above an old-style code.
        RevisionCase{"B_Rev1_Warranty_1000002", board_cpuinfo("1000002"), 1},
        RevisionCase{"APlus_Warranty_1000012", board_cpuinfo("1000012"), 2}),
    [](const testing::TestParamInfo<RevisionCase>& info) { return info.param.name; });

// A 120-byte line read: the first 119 characters, the one two places before
// their end being '3'.
std::string cut_revision_line() {
  std::string line = "Revision\t: 0012 ";
  line.append(117 - line.size(), '-');
  return line + "3-and-more\n";
}

// The rule's edges. Lines without a code of a BCM2835 board to read are
// decided by the character before the line end, as they always were.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cpuinfo, Revision,
    testing::Values(
        RevisionCase{"Code0002", "Hardware\t: BCM2835\nRevision\t: 0002\nSerial\t\t: 01\n", 1},
        RevisionCase{"Code0003", "Revision\t: 0003\n", 1}, RevisionCase{"Code0004", "Revision\t: 0004\n", 2},
        RevisionCase{"Code000e", "Revision\t: 000e\n", 2}, RevisionCase{"Code000f", "Revision\t: 000f\n", 2},
        RevisionCase{"Code1000002", "Revision\t: 1000002\n", 1},
        // Last line without its line end: the character two places before the end is '0'.
        RevisionCase{"LastLineUnended", "Revision\t: 000e", 2},
        // ... and a code there still reads whole.
        RevisionCase{"LastLineUnendedCode", "Revision\t: 900032", 2},
        // No "Revision" line (the lower-case one does not count): the last line decides.
        RevisionCase{"LastLineDecides1", "revision\t: 0002\nSerial\t\t: 00000000c0ffee02\n", 1},
        RevisionCase{"LastLineDecides2", "revision\t: 0002\nHardware\t: BCM2835\n", 2},
        RevisionCase{"LowerCaseNewStyle", "revision\t: 900093\n", 1},
        // A lone digit has no character two places before the end.
        RevisionCase{"LoneDigit", "Revision\t: 7", 2},
        // Not hex digits alone, or more than 8 of them.
        RevisionCase{"HexPrefix", "Revision\t: 0x900093\n", 1},
        RevisionCase{"NineDigits", "Revision\t: 100900093\n", 1}, RevisionCase{"NotHex", "Revision\t: 9000g3\n", 1},
        RevisionCase{"CutLine", cut_revision_line(), 1},
        // A code ends at a blank.
        RevisionCase{"CodeThenBlank", "Revision\t: 0002 \n", 1}),
    [](const testing::TestParamInfo<RevisionCase>& info) { return info.param.name; });
// clang-format on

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
    testing::Values(FailureCase{"NoCpuinfo",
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
                    // A processor past the Pi 5's by its code, before the memory file is touched.
                    FailureCase{
                        "ProcessorPastThePi5",
                        {{"HWBRIDGE_SIM_CPUINFO", "@Revision\t: c05170\n"}, {"HWBRIDGE_SIM_MEM", "/nonexistent/mem"}},
                        "",
                        "hwbridge: unsupported SoC: revision code c05170 names processor 5 (supported: BCM2835, "
                        "BCM2836, BCM2837, BCM2711)\n"},
                    // Before anything is read.
                    FailureCase{"UnknownBackend",
                                {{"HWBRIDGE_BACKEND", "gpio"}, {"HWBRIDGE_SIM_CPUINFO", "/nonexistent/cpuinfo"}},
                                "",
                                "hwbridge: HWBRIDGE_BACKEND: unknown value 'gpio' (one of: kernel, registers)\n"},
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

// A kernel with strict /dev/mem refuses the GPIO block (EPERM) while BSC1
// and SPI0 map: start-up ends as for the other blocks, before main.
TEST(StartupFailure, GpioBlockRefusedWhileTheBusesMap) {
  auto r = run_child(STRICT_MEM_CHILD_PATH, {}, {"0x20200000", STARTUP_CHILD_PATH});
  if (r.status == 77) GTEST_SKIP() << "no seccomp filter here: " << r.err;
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kGpioFailed);
  EXPECT_EQ(r.err, "mmap: Operation not permitted\n");
}

TEST(StartupFailure, MemoryFileThatCannotGrowToTheBlocks) {
  // Sealed against growth: an empty file that no pin access could reach
  // into. The program finds it through the descriptor it inherits.
  int fd = memfd_create("sealed-mem", MFD_ALLOW_SEALING);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fcntl(fd, F_ADD_SEALS, F_SEAL_GROW), 0);
  auto r =
      run_child(STARTUP_CHILD_PATH, {{"HWBRIDGE_SIM_MEM", "/proc/self/fd/" + std::to_string(fd)}}, {"pin8-output"});
  close(fd);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("HWBRIDGE_SIM_MEM"), std::string::npos) << r.err;
}

TEST(Startup, AShortMemoryFileIsExtendedToTheBlocks) {
  // An empty file the user names: the board makes it reach the last block
  // (sparsely) and the pins work on it.
  std::string mem = write_file("short-mem", "");
  auto r = run_child(STARTUP_CHILD_PATH, {{"HWBRIDGE_SIM_MEM", mem}}, {"pin8-output"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "main\nline=27 gpfsel2=0xff1fffff\nline=27 gpfsel2=0xff3fffff\n");
  struct stat st {};
  ASSERT_EQ(stat(mem.c_str(), &st), 0);
  EXPECT_GE(st.st_size, 0x20804000 + 4096);  // past BSC1, the highest block
}

TEST(Startup, NormalStartReachesMain) {
  auto r = run_child(STARTUP_CHILD_PATH);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "main\n");
  EXPECT_EQ(r.err, "");
}

// The kernel path maps nothing: a memory file that is not there ends only
// the register path, which an empty value chooses as an unset one does.
TEST(Startup, TheKernelPathOpensNoMemoryFile) {
  for (const char* backend : {"kernel", "registers", ""}) {
    auto r = run_child(STARTUP_CHILD_PATH, {{"HWBRIDGE_BACKEND", backend}, {"HWBRIDGE_SIM_MEM", "/nonexistent/mem"}});
    bool kernel = std::string(backend) == "kernel";
    EXPECT_EQ(r.status, kernel ? 0 : 1) << backend << ": " << r.err;
    EXPECT_EQ(r.out, kernel ? "main\n" : "Failed to open /dev/mem, try checking permissions.\n" + kGpioFailed)
        << backend;
  }
}

// A user outside the group that owns the GPIO chip's node: start-up ends
// naming the node and the group.
TEST(StartupFailure, KernelPathWithoutTheGpioGroup) {
  auto r = run_child(STARTUP_CHILD_PATH, {{"HWBRIDGE_BACKEND", "kernel"}, {"HWBRIDGE_SIM_GROUPS", "i2c,spi"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The board's node directory is made for the run.
  std::string err = std::regex_replace(r.err, std::regex("/tmp/hwb[^/]{6}/"), "DEV/");
  EXPECT_EQ(err, "hwbridge: DEV/gpiochip0: Permission denied \u2014 add the user to the gpio group\n");
}

// A global in another file may use the library from its constructor,
// whichever file comes first and with the library a shared object, and what
// it set stays set: nothing is constructed again after it.
class EarlyGlobal : public testing::TestWithParam<const char*> {};

TEST_P(EarlyGlobal, FindsTheLibraryUp) {
  auto r = run_child(GetParam());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "global: rev=2 transfer=0x5a\n"
            "main: pin9=1 port=open timeout=5000 byteWaitUs=90 transfer=0xa5\n");
  EXPECT_EQ(r.err, "");
}

TEST_P(EarlyGlobal, NeverRunsWhenStartUpFails) {
  auto r = run_child(GetParam(), {{"HWBRIDGE_SIM_MEM", "/nonexistent/mem"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Failed to open /dev/mem, try checking permissions.\n" + kGpioFailed);
  EXPECT_EQ(r.err, "bcm2835_init: Unable to open /dev/mem: No such file or directory\n");
}

INSTANTIATE_TEST_SUITE_P(
    LinkOrders, EarlyGlobal, testing::Values(EARLY_GLOBAL_FIRST_PATH, EARLY_GLOBAL_LAST_PATH, EARLY_GLOBAL_SHARED_PATH),
    [](const testing::TestParamInfo<const char*>& i) {
      return std::string(i.index == 0 ? "GlobalsFileFirst" : i.index == 1 ? "GlobalsFileLast" : "SharedLibrary");
    });

TEST(Timing, AProgramWithATimerSleepsOn) {
  auto r = run_child(STARTUP_CHILD_PATH, {}, {"interrupted-sleep"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "main\nslept\n");
  EXPECT_EQ(r.err, "");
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

INSTANTIATE_TEST_SUITE_P(
    Settings, BadSetting,
    testing::Values(SettingCase{"HWBRIDGE_SIM_UART_PEER", "parrot"}, SettingCase{"HWBRIDGE_SIM_SPI", "rom"},
                    SettingCase{"HWBRIDGE_SIM_SPI", "flash@3"}, SettingCase{"HWBRIDGE_SIM_INPUTS", "18=2"},
                    SettingCase{"HWBRIDGE_SIM_INPUTS", "54=1"}, SettingCase{"HWBRIDGE_SIM_INPUTS", "18=1,"},
                    // Not taken modulo 2^32 (line 18 high).
                    SettingCase{"HWBRIDGE_SIM_INPUTS", "4294967314=1"},
                    SettingCase{"HWBRIDGE_SIM_INPUTS", "18=4294967297"},
                    SettingCase{"HWBRIDGE_SIM_SYSFS", "/tmp/seventeen-chars"}, SettingCase{"HWBRIDGE_SIM_BOARD", "pi9"},
                    SettingCase{"HWBRIDGE_SIM_KERNEL", "16"},
                    // A 64-bit kernel on the default board, a BCM2835.
                    SettingCase{"HWBRIDGE_SIM_KERNEL", "64"}, SettingCase{"HWBRIDGE_SIM_CORE_CLOCK", "400MHz"},
                    SettingCase{"HWBRIDGE_SIM_CORE_CLOCK", "4294967296"}));

}  // namespace
