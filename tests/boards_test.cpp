// SPDX-License-Identifier: MIT
// The library on every board the virtual board can be: where it finds the
// blocks, which line board pin 8 is, the header UART, the GPIO chip in sysfs,
// the refusal of a Pi 5, the pull registers of each SoC, the core clock, and
// the kernel's own bus drivers beside the library.
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "child.h"
#include "device_tree_dir.h"
#include "gtest/gtest.h"
#include "trace_file.h"

using hwbtest::run_child;

namespace {

struct BoardCase {
  const char* board;
  const char* kernel;
  const char* facts;
  // Set: the kernel shows no device tree (a container that hides
  // /sys/firmware, a kernel older than the tree) and cpuinfo this code.
  const char* code = nullptr;
  friend void PrintTo(const BoardCase& c, std::ostream* os) {
    *os << c.board << "/" << (c.code != nullptr ? c.code : c.kernel);
  }
};

std::string case_name(const testing::TestParamInfo<BoardCase>& info) {
  std::string name =
      std::string(info.param.board) + "_" + (info.param.code != nullptr ? info.param.code : info.param.kernel);
  for (char& c : name) {
    if (c == '-' || c == '+' || c == '.') c = '_';
  }
  return name;
}

class Board : public testing::TestWithParam<BoardCase> {};

// The facts child on the board `env` sets up shows `facts`, a working I2C
// and SPI transfer and serial0 as the UART, and says nothing else.
void expect_facts(const std::map<std::string, std::string>& env, const std::string& facts) {
  auto r = run_child(BOARDS_CHILD_PATH, env, {"facts"});
  ASSERT_EQ(r.status, 0) << r.err;
  // A board built without FUSE says so, and watches the pin through its plain directory.
  std::string err = r.err;
  const std::string no_fuse = "hwbridge-sim: pin-change callbacks will not fire: ";
  if (err.rfind(no_fuse, 0) == 0) err.erase(0, err.find('\n') + 1);
  EXPECT_EQ(err, "");
  EXPECT_EQ(r.out, "main\n" + facts + " i2c=0 spi=0x5a port=serial0\n");
}

// Pins, I2C and SPI answer at the base the device tree (or without one, the
// SoC that the revision code names) gives: a block at any other address
// would not, the memory file's page there is plain memory or none at all.
// The UART is serial0, and attachInterrupt finds the chip's line (a wrong
// number has no edge file to open).
TEST_P(Board, FindsItsBlocksPinsAndUart) {
  std::map<std::string, std::string> env = {{"HWBRIDGE_SIM_BOARD", GetParam().board},
                                            {"HWBRIDGE_SIM_KERNEL", GetParam().kernel}};
  if (GetParam().code != nullptr) {
    env["HWBRIDGE_SIM_CPUINFO"] = hwbtest::temp_path("cpuinfo");
    std::ofstream(env["HWBRIDGE_SIM_CPUINFO"]) << "Hardware\t: BCM2835\nRevision\t: " << GetParam().code << "\n";
    env["HWBRIDGE_SIM_DEVICE_TREE"] = "/nonexistent/device-tree";
  }
  expect_facts(env, GetParam().facts);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Boards, Board,
    testing::Values(
        BoardCase{"pi1b-rev1", "32", "gpio=0x20200000 rev=1 pin8=21 fn22=1"},
        BoardCase{"pi1b", "32", "gpio=0x20200000 rev=2 pin8=27 fn22=1"},
        BoardCase{"zero", "32", "gpio=0x20200000 rev=2 pin8=27 fn22=1"},
        BoardCase{"zero-w", "32", "gpio=0x20200000 rev=2 pin8=27 fn22=1"},
        BoardCase{"pi2", "32", "gpio=0x3f200000 rev=2 pin8=27 fn22=1"},
        BoardCase{"pi2-1.2", "32", "gpio=0x3f200000 rev=2 pin8=27 fn22=1"},
        BoardCase{"pi3", "32", "gpio=0x3f200000 rev=2 pin8=27 fn22=1"},
        BoardCase{"pi3a+", "32", "gpio=0x3f200000 rev=2 pin8=27 fn22=1"},
        BoardCase{"zero2w", "32", "gpio=0x3f200000 rev=2 pin8=27 fn22=1"},
        BoardCase{"pi4", "32", "gpio=0xfe200000 rev=2 pin8=27 fn22=1"},
        // No Revision line at all: the device tree names the SoC.
        BoardCase{"pi3", "64", "gpio=0x3f200000 rev=2 pin8=27 fn22=1"},
        BoardCase{"pi3a+", "64", "gpio=0x3f200000 rev=2 pin8=27 fn22=1"},
        BoardCase{"zero2w", "64", "gpio=0x3f200000 rev=2 pin8=27 fn22=1"},
        BoardCase{"pi4", "64", "gpio=0xfe200000 rev=2 pin8=27 fn22=1"}),
    case_name);

// No device tree: the processor field of a new-style code names the SoC;
// every old-style code is a BCM2835's.
INSTANTIATE_TEST_SUITE_P(
    WithoutDeviceTree, Board,
    testing::Values(
        BoardCase{"pi2", "32", "gpio=0x3f200000 rev=2 pin8=27 fn22=1", "a01041"},
        BoardCase{"pi2", "32", "gpio=0x3f200000 rev=2 pin8=27 fn22=1", "a22042"},
        BoardCase{"pi3", "32", "gpio=0x3f200000 rev=2 pin8=27 fn22=1", "a02082"},
        BoardCase{"pi3", "32", "gpio=0x3f200000 rev=2 pin8=27 fn22=1", "a22082"},
        BoardCase{"pi3b+", "32", "gpio=0x3f200000 rev=2 pin8=27 fn22=1", "a020d3"},
        BoardCase{"zero2w", "32", "gpio=0x3f200000 rev=2 pin8=27 fn22=1", "902120"},
        BoardCase{"pi4", "32", "gpio=0xfe200000 rev=2 pin8=27 fn22=1", "c03111"},
        BoardCase{"pi4", "32", "gpio=0xfe200000 rev=2 pin8=27 fn22=1", "b03115"},
        BoardCase{"pi4", "32", "gpio=0xfe200000 rev=2 pin8=27 fn22=1", "a03140"},
        BoardCase{"zero", "32", "gpio=0x20200000 rev=2 pin8=27 fn22=1", "900092"},
        BoardCase{"pi1b+", "32", "gpio=0x20200000 rev=2 pin8=27 fn22=1", "0010"},
        BoardCase{"pi1b-rev1", "32", "gpio=0x20200000 rev=1 pin8=21 fn22=1", "0002"}),
    case_name);
// clang-format on

struct TreeCase {
  const char* name;
  const char* board;
  hwbtest::TreeFiles tree;
  const char* facts;  // null: refused, with this message
  const char* refusal;
  friend void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }
};

class OwnTree : public testing::TestWithParam<TreeCase> {};

// The board's kernel shows this tree in place of its own.
TEST_P(OwnTree, NamesTheSoCAndItsBase) {
  const TreeCase& c = GetParam();
  std::map<std::string, std::string> env = {{"HWBRIDGE_SIM_BOARD", c.board},
                                            {"HWBRIDGE_SIM_DEVICE_TREE", hwbtest::make_device_tree(c.name, c.tree)}};
  if (c.facts != nullptr) return expect_facts(env, c.facts);
  env["HWBRIDGE_SIM_MEM"] = "/nonexistent/mem";  // opened by nothing before the refusal
  auto r = run_child(BOARDS_CHILD_PATH, env, {"facts"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, std::string("hwbridge: unsupported SoC: ") + c.refusal +
                       " (supported: BCM2835, BCM2836, BCM2837, BCM2711)\n");
}

const std::vector<uint32_t> kBcm2835Ranges = {0x7E000000, 0x20000000, 0x02000000};
const std::vector<uint32_t> kBcm2837Ranges = {0x7E000000, 0x3F000000, 0x01000000};
const std::vector<uint32_t> kBcm2711Ranges = {0x7E000000, 0, 0xFE000000, 0x01800000};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Trees, OwnTree,
    testing::Values(
        // The names the Raspberry Pi kernels gave the SoCs until 2019.
        TreeCase{"Bcm2708", "pi1b", {{"raspberrypi,model-b", "brcm,bcm2708"}, 1, kBcm2835Ranges},
                 "gpio=0x20200000 rev=2 pin8=27 fn22=1", nullptr},
        TreeCase{"Bcm2709", "pi2", {{"raspberrypi,2-model-b", "brcm,bcm2709"}, 1, kBcm2837Ranges},
                 "gpio=0x3f200000 rev=2 pin8=27 fn22=1", nullptr},
        TreeCase{"Bcm2710", "pi3", {{"raspberrypi,3-model-b", "brcm,bcm2710"}, 1, kBcm2837Ranges},
                 "gpio=0x3f200000 rev=2 pin8=27 fn22=1", nullptr},
        TreeCase{"Bcm2838", "pi4", {{"raspberrypi,4-model-b", "brcm,bcm2838"}, 2, kBcm2711Ranges},
                 "gpio=0xfe200000 rev=2 pin8=27 fn22=1", nullptr},
        // arm_peri_high=1: one range from 0x7C000000 at 0x4_7C000000.
        TreeCase{"HighPeripherals", "pi4",
                 {{"raspberrypi,4-model-b", "brcm,bcm2711"}, 2, {0x7C000000, 0x4, 0x7C000000, 0x04000000}},
                 nullptr, "brcm,bcm2711 with its peripherals above 4 GiB (at 0x47e000000)"},
        TreeCase{"NoEntryCoversTheBusBase", "pi4",
                 {{"raspberrypi,4-model-b", "brcm,bcm2711"}, 2, {0x40000000, 0, 0xFF800000, 0x00800000}},
                 nullptr, "brcm,bcm2711 with no peripheral base in soc/ranges"}),
    [](const testing::TestParamInfo<TreeCase>& info) { return info.param.name; });
// clang-format on

// The Pi 5 family's header is on the RP1: the kernel's path is its default, with
// no memory file opened (the one named here does not exist), its pins found
// on the chip labelled pinctrl-rp1 (gpiochip4, after the SoC's own). The
// register path is refused before main.
TEST(Board, APi5TakesTheKernelPath) {
  for (std::string board : {"pi5", "pi500", "cm5"}) {
    for (const char* kernel : {"32", "64"}) {
      const std::string name = board + "/" + kernel;
      std::map<std::string, std::string> env = {
          {"HWBRIDGE_SIM_BOARD", board}, {"HWBRIDGE_SIM_KERNEL", kernel}, {"HWBRIDGE_SIM_MEM", "/nonexistent/mem"}};
      auto r = run_child(BOARDS_CHILD_PATH, env, {"drive", "9"});
      EXPECT_EQ(r.status, 0) << name << ": " << r.err;
      EXPECT_EQ(r.out, "main\nread=1 line=1 fn=1\n") << name;
      EXPECT_EQ(r.err, "") << name;

      env["HWBRIDGE_BACKEND"] = "registers";
      r = run_child(BOARDS_CHILD_PATH, env, {"drive", "9"});
      EXPECT_EQ(r.status, 1) << name;
      EXPECT_EQ(r.out, "") << name;
      EXPECT_EQ(r.err,
                "hwbridge: HWBRIDGE_BACKEND=registers: the BCM2712's header GPIO, I2C and SPI are on its RP1 chip, "
                "which has none of the registers this path drives; leave HWBRIDGE_BACKEND unset or set it to kernel\n")
          << name;
    }
  }
}

// While the kernel's SPI driver is loaded, board pins 10 to 13 are SPI0's:
// the kernel path refuses them, saying what frees them, and leaves them with
// the bus; the other pins go on.
TEST(Board, TheKernelPathLeavesTheSpiDriversPinsAlone) {
  const std::map<std::string, std::string> env = {{"HWBRIDGE_BACKEND", "kernel"}, {"HWBRIDGE_SIM_DRIVERS", "spi"}};
  const char* lines[] = {"8", "10", "9", "11"};
  for (int pin = 10; pin <= 13; ++pin) {
    auto r = run_child(BOARDS_CHILD_PATH, env, {"drive", std::to_string(pin)});
    EXPECT_EQ(r.status, 0) << pin;
    EXPECT_EQ(r.out, "main\nread=0 line=0 fn=4\n") << pin;  // still SPI0's (alternate function 0)
    EXPECT_EQ(r.err, "pinMode: board pin " + std::to_string(pin) + " (GPIO " + lines[pin - 10] +
                         ") is SPI0's while the kernel's SPI driver is loaded; free it with dtparam=spi=off in "
                         "config.txt\n");
  }
  auto r = run_child(BOARDS_CHILD_PATH, env, {"drive", "9"});
  EXPECT_EQ(r.out, "main\nread=1 line=1 fn=1\n");
  EXPECT_EQ(r.err, "");
}

// The kernel path's buses through i2c-dev and spidev, as the board's kernel
// has them: both drivers loaded (the virtual board's default there), one
// missing, or a node of a group the user is not in. A node that cannot be
// opened ends the program at the bus's first begin, saying what to do.
TEST(KernelDrivers, TheKernelPathsBusesOpenTheirNodesOrSayWhatToDo) {
  struct Case {
    const char* drivers;  // null: unset
    const char* groups;
    int status;
    std::string out, err;
  };
  const std::string no_i2c =
      "Wire: DEV/i2c-1: No such file or directory \u2014 load the kernel's driver with dtparam=i2c_arm=on in "
      "config.txt\n";
  const std::string no_spi =
      "SPI: DEV/spidev0.0: No such file or directory \u2014 load the kernel's driver with dtparam=spi=on in "
      "config.txt\n";
  for (const Case& c : {
           Case{nullptr, nullptr, 0, "main\ni2c=0 spi=0x5a\n", ""},
           Case{"i2c,spi", nullptr, 0, "main\ni2c=0 spi=0x5a\n", ""},
           Case{"", nullptr, 1, "main\n", no_i2c},
           Case{"i2c", nullptr, 1, "main\n", no_spi},
           Case{nullptr, "gpio,spi", 1, "main\n",
                "Wire: DEV/i2c-1: Permission denied \u2014 add the user to the i2c group\n"},
           Case{nullptr, "gpio,i2c", 1, "main\n",
                "SPI: DEV/spidev0.0: Permission denied \u2014 add the user to the spi group\n"},
       }) {
    std::map<std::string, std::string> env = {{"HWBRIDGE_BACKEND", "kernel"}};
    if (c.drivers != nullptr) env["HWBRIDGE_SIM_DRIVERS"] = c.drivers;
    if (c.groups != nullptr) env["HWBRIDGE_SIM_GROUPS"] = c.groups;
    std::string name = std::string(c.drivers ? c.drivers : "(unset)") + "/" + (c.groups ? c.groups : "(unset)");
    auto r = run_child(BOARDS_CHILD_PATH, env, {"begins"});
    EXPECT_EQ(r.status, c.status) << name << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << name;
    EXPECT_EQ(std::regex_replace(r.err, std::regex("/tmp/hwb[^/]{6}/"), "DEV/"), c.err) << name;
  }
}

// What the kernel's drivers cannot do is said once each, and the bus goes
// on: its speed is the device tree's, and spi-bcm2835 shifts MSB first only.
TEST(KernelDrivers, TheKernelPathSaysOnceWhatItsDriversRefuse) {
  auto r = run_child(BOARDS_CHILD_PATH, {{"HWBRIDGE_BACKEND", "kernel"}}, {"refusals"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "main\nspi=0x5a\nspi=0x5a\n");
  EXPECT_EQ(r.err,
            "Wire.setClock: the kernel's I2C bus keeps the speed of dtparam=i2c_arm_baudrate in config.txt; 400000 Hz "
            "is not set\n"
            "SPI: the kernel's SPI driver refuses LSB first; bytes go out MSB first (Invalid argument)\n");
}

// Serial.begin on the board `env` names ends as a failed open does, with
// `line` after the message; the port it named is returned.
std::string expect_refused_open(const std::map<std::string, std::string>& env, const std::string& line) {
  const std::string& board = env.at("HWBRIDGE_SIM_BOARD");
  auto r = run_child(BOARDS_CHILD_PATH, env, {"serial"});
  EXPECT_EQ(r.status, 255) << board;
  std::string port = r.out.substr(0, r.out.find('\n', 10)).substr(std::string("main\nport=").size());
  EXPECT_EQ(r.out, "main\nport=" + port + "\n") << board;
  EXPECT_EQ(r.err, "Unable to open the serial port " + port + " - \n" + line) << board;
  return port;
}

// A board whose PL011 serves Bluetooth, without enable_uart=1: no serial0,
// and its ttyAMA0 (a terminal here that takes every byte) the Bluetooth
// chip's. Serial.begin ends as a failed open does, saying what to set.
TEST(BluetoothUart, IsNeverOpenedForTheHeader) {
  for (const char* board : {"zero-w", "pi3", "pi3b+", "pi3a+", "zero2w", "pi4"}) {
    std::string port = expect_refused_open({{"HWBRIDGE_SIM_BOARD", board}, {"HWBRIDGE_SIM_ENABLE_UART", "0"}},
                                           "Serial.begin: the PL011 (ttyAMA0) serves Bluetooth on this board; give the "
                                           "header a UART with enable_uart=1 (the mini UART, /dev/serial0) or "
                                           "dtoverlay=disable-bt (the PL011) in config.txt\n");
    EXPECT_EQ(port.find("serial0"), std::string::npos) << board;
  }
  // With it, serial0 is the header's mini UART; a board without Bluetooth
  // has its PL011 on the header whatever enable_uart says.
  for (const auto& [board, enable_uart] : {std::pair{"pi3", "1"}, std::pair{"pi2", "0"}}) {
    auto r = run_child(BOARDS_CHILD_PATH, {{"HWBRIDGE_SIM_BOARD", board}, {"HWBRIDGE_SIM_ENABLE_UART", enable_uart}},
                       {"serial"});
    EXPECT_EQ(r.status, 0) << board << ": " << r.err;
    EXPECT_NE(r.out.find("serial0\nsent\n"), std::string::npos) << board << ": " << r.out;
  }
}

// The Pi 5 family's header UART is the RP1's UART0, ttyAMA0, while
// dtparam=uart0=on turns it on; serial0 there names the debug connector's
// UART, which no header pin carries. Serial goes to the header's or, with
// UART0 off, ends as a failed open does, saying what to set.
TEST(Pi5Uart, IsTheHeadersUart0NeverTheDebugConnectors) {
  for (const char* board : {"pi5", "pi500", "cm5"}) {
    std::string trace = hwbtest::temp_path("trace.jsonl");
    auto r = run_child(BOARDS_CHILD_PATH, {{"HWBRIDGE_SIM_BOARD", board}, {"HWBRIDGE_SIM_TRACE", trace}}, {"serial"});
    EXPECT_EQ(r.status, 0) << board << ": " << r.err;
    EXPECT_EQ(r.out.find("serial0"), std::string::npos) << board << ": " << r.out;
    std::string heard;
    for (const auto& e : hwbtest::read_trace(trace, "uart_rx")) heard += e.str("text");
    EXPECT_EQ(heard, "AT") << board << ": the header's UART did not get the bytes";

    std::string port = expect_refused_open({{"HWBRIDGE_SIM_BOARD", board}, {"HWBRIDGE_SIM_UART0", "0"}},
                                           "Serial.begin: the header's UART (UART0, ttyAMA0) is off on this board; "
                                           "turn it on with dtparam=uart0=on in config.txt\n");
    EXPECT_NE(port.find("ttyAMA0"), std::string::npos) << board;
  }
}

struct PullCase {
  const char* name;
  std::map<std::string, std::string> env;
  std::vector<std::string> modes;  // pairs: mode, board pin
  const char* out;                 // after "main\n"
  friend void PrintTo(const PullCase& c, std::ostream* os) { *os << c.name; }
};

class Pulls : public testing::TestWithParam<PullCase> {};

// Board pin 9 is line 22: GPFSEL2 at 0x08, bit 22 of GPPUDCLK0, bits 12-13
// of the BCM2711's GPIO_PUP_PDN_CNTRL_REG1 (0xe8).
TEST_P(Pulls, WriteTheSoCsRegistersAndSetTheUndrivenLevel) {
  std::vector<std::string> args = {"pull"};
  args.insert(args.end(), GetParam().modes.begin(), GetParam().modes.end());
  auto r = run_child(BOARDS_CHILD_PATH, GetParam().env, args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string("main\n") + GetParam().out);
}

const char* const kGpfsel2Input = "r 0x08 0\nw 0x08 0\n";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Registers, Pulls,
    testing::Values(
        // GPPUD: the control, its clock into line 22, both back to 0; then the input.
        PullCase{"GppudUpThenPlainInputKeepsIt", {}, {"16", "9", "0", "9"},
                 "w 0x94 0x2\nw 0x98 0x400000\nw 0x94 0\nw 0x98 0\nr 0x08 0\nw 0x08 0\nlevel=1\n"
                 "r 0x08 0\nw 0x08 0\nlevel=1\n"},
        PullCase{"GppudDownAndOff", {{"HWBRIDGE_SIM_BOARD", "pi3"}}, {"17", "9", "18", "9"},
                 "w 0x94 0x1\nw 0x98 0x400000\nw 0x94 0\nw 0x98 0\nr 0x08 0\nw 0x08 0\nlevel=0\n"
                 "w 0x94 0\nw 0x98 0x400000\nw 0x94 0\nw 0x98 0\nr 0x08 0\nw 0x08 0\nlevel=0\n"},
        PullCase{"Bcm2711UpDownOff", {{"HWBRIDGE_SIM_BOARD", "pi4"}}, {"16", "9", "17", "9", "18", "9"},
                 "r 0xe8 0\nw 0xe8 0x1000\nr 0x08 0\nw 0x08 0\nlevel=1\n"
                 "r 0xe8 0x1000\nw 0xe8 0x2000\nr 0x08 0\nw 0x08 0\nlevel=0\n"
                 "r 0xe8 0x2000\nw 0xe8 0\nr 0x08 0\nw 0x08 0\nlevel=0\n"},
        // A driven input shows what drives it, whatever its pull.
        PullCase{"DrivenLowOverPullUp", {{"HWBRIDGE_SIM_INPUTS", "22=0"}}, {"16", "9"},
                 "w 0x94 0x2\nw 0x98 0x400000\nw 0x94 0\nw 0x98 0\nr 0x08 0\nw 0x08 0\nlevel=0\n"},
        // 2 to 15 still select nothing.
        PullCase{"ModeBetweenSelectsNothing", {}, {"15", "9"}, "level=0\n"}),
    [](const testing::TestParamInfo<PullCase>& info) { return info.param.name; });
// clang-format on

TEST(Pulls, TheTraceShowsThePullAndTheLevelItGives) {
  std::string trace = hwbtest::temp_path("trace");
  auto r = run_child(BOARDS_CHILD_PATH, {{"HWBRIDGE_SIM_TRACE", trace}}, {"pull", "16", "9", "17", "9"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> seen;
  for (const auto& e : hwbtest::read_trace(trace)) {
    if (e.ev == "pull") seen.push_back("pull " + std::to_string(e.num("gpio")) + " " + e.str("pull"));
    if (e.ev == "input") seen.push_back("input " + std::to_string(e.num("gpio")) + " " + std::to_string(e.num("v")));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"pull 22 up", "input 22 1", "pull 22 down", "input 22 0"}));
}

struct ClockCase {
  const char* name;
  std::map<std::string, std::string> env;
  const char* clocks;  // byteWaitUs, then the divider for 100 kHz
  friend void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }
};

class CoreClock : public testing::TestWithParam<ClockCase> {};

// Nine SCL periods of DIV 1500 (the reset value) at the board's core clock,
// and the divider that asks for 100 kHz of it.
TEST_P(CoreClock, SetsTheByteTime) {
  auto r = run_child(BOARDS_CHILD_PATH, GetParam().env, {"clock"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string("main\nbyteWaitUs=") + GetParam().clocks + "\n");
}

const char* const k250MHz = "54 div100k=2500";
const char* const k400MHz = "33 div100k=4000";
const char* const k500MHz = "27 div100k=5000";

// Without the kernel's figure or the firmware's (the virtual board has no
// mailbox), the board's firmware default: by the board its revision code
// names, held at 250 MHz where enable_uart=1 turns the mini UART on.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Boards, CoreClock,
    testing::Values(ClockCase{"DefaultBoard", {}, k250MHz},
                    ClockCase{"Pi1BPlus", {{"HWBRIDGE_SIM_BOARD", "pi1b+"}}, k250MHz},
                    ClockCase{"Pi2", {{"HWBRIDGE_SIM_BOARD", "pi2"}}, k250MHz},
                    ClockCase{"Pi2Version12Bcm2837", {{"HWBRIDGE_SIM_BOARD", "pi2-1.2"}}, k250MHz},
                    ClockCase{"Zero", {{"HWBRIDGE_SIM_BOARD", "zero"}}, k400MHz},
                    ClockCase{"ZeroW", {{"HWBRIDGE_SIM_BOARD", "zero-w"}, {"HWBRIDGE_SIM_ENABLE_UART", "0"}}, k400MHz},
                    ClockCase{"ZeroWEnableUart", {{"HWBRIDGE_SIM_BOARD", "zero-w"}}, k250MHz},
                    ClockCase{"Pi3", {{"HWBRIDGE_SIM_BOARD", "pi3"}, {"HWBRIDGE_SIM_ENABLE_UART", "0"}}, k400MHz},
                    ClockCase{"Pi3EnableUart", {{"HWBRIDGE_SIM_BOARD", "pi3"}}, k250MHz},
                    ClockCase{"Zero2W", {{"HWBRIDGE_SIM_BOARD", "zero2w"}, {"HWBRIDGE_SIM_ENABLE_UART", "0"}}, k400MHz},
                    ClockCase{"Pi4", {{"HWBRIDGE_SIM_BOARD", "pi4"}, {"HWBRIDGE_SIM_ENABLE_UART", "0"}}, k500MHz},
                    ClockCase{"Pi4EnableUart", {{"HWBRIDGE_SIM_BOARD", "pi4"}}, k250MHz},
                    // A 64-bit kernel's cpuinfo names no board: the SoC's default.
                    ClockCase{"Pi3Kernel64", {{"HWBRIDGE_SIM_BOARD", "pi3"}, {"HWBRIDGE_SIM_KERNEL", "64"},
                                              {"HWBRIDGE_SIM_ENABLE_UART", "0"}}, k400MHz},
                    // The kernel's figure wins.
                    ClockCase{"Pi3KernelSays250MHz",
                              {{"HWBRIDGE_SIM_BOARD", "pi3"}, {"HWBRIDGE_SIM_ENABLE_UART", "0"},
                               {"HWBRIDGE_SIM_CORE_CLOCK", "250000000"}}, k250MHz},
                    ClockCase{"DefaultBoardKernelSays400MHz", {{"HWBRIDGE_SIM_CORE_CLOCK", "400000000"}}, k400MHz}),
    [](const testing::TestParamInfo<ClockCase>& info) { return info.param.name; });
// clang-format on

// The real board without debugfs's figure asks the firmware through
// /dev/vcio; where that gives none either, its cpuinfo (000e, a Pi 1 without
// a device tree) says 250 MHz.
TEST(CoreClock, TheRealBoardAsksTheFirmwareWithoutDebugfs) {
  struct Case {
    const char* firmware_hz;
    const char* out;
  };
  for (const Case& c : {Case{"300000000", "div100k=3000\n"}, Case{"0", "div100k=2500\n"}}) {
    auto r = run_child(REAL_BOARD_CHILD_PATH, {}, {"clock", c.firmware_hz});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.firmware_hz;
    EXPECT_NE(r.err.find("open /sys/kernel/debug/clk/vpu/clk_rate\nopen /dev/vcio\n"), std::string::npos) << r.err;
  }
}

// With the kernel's driver of BSC1 or SPI0 loaded, the first begin of that
// bus says so, naming the setting that turns it off; later begins say
// nothing, and the bus works as before.
TEST(KernelDrivers, TheFirstBeginSaysSoAndTheBusGoesOn) {
  const std::string i2c =
      "Wire.begin: the kernel's I2C driver is loaded (/proc/self/fd/N) and drives the same registers; turn it off "
      "with dtparam=i2c_arm=off in config.txt\n";
  const std::string spi =
      "SPI.begin: the kernel's SPI driver is loaded (/proc/self/fd/N) and drives the same registers; turn it off "
      "with dtparam=spi=off in config.txt\n";
  struct Case {
    const char* drivers;
    std::string err;
  };
  for (const Case& c : {Case{"", ""}, Case{"i2c", i2c}, Case{"spi", spi}, Case{"i2c,spi", i2c + spi}}) {
    auto r = run_child(BOARDS_CHILD_PATH, {{"HWBRIDGE_SIM_DRIVERS", c.drivers}}, {"begins"});
    ASSERT_EQ(r.status, 0) << c.drivers << ": " << r.err;
    // The node's descriptor number is the board's business.
    std::string err = r.err;
    for (size_t at = 0; (at = err.find("/proc/self/fd/", at)) != std::string::npos;) {
      at += 14;
      size_t end = err.find(')', at);
      err.replace(at, end - at, "N");
    }
    EXPECT_EQ(err, c.err) << c.drivers;
    EXPECT_EQ(r.out, "main\ni2c=0 spi=0x5a\n") << c.drivers;
  }
  auto bad = run_child(BOARDS_CHILD_PATH, {{"HWBRIDGE_SIM_DRIVERS", "i2c,uart"}}, {"begins"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err,
            "hwbridge-sim: HWBRIDGE_SIM_DRIVERS: 'i2c,uart' is not a list of the drivers i2c and spi, e.g. i2c,spi\n");
}

}  // namespace
