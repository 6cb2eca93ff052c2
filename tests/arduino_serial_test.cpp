// SPDX-License-Identifier: MIT
// A sketch's Serial (hwb::arduino::Serial) on a real pty: reads that do not
// wait, time-outs in milliseconds of the clock, the line's rate and frame,
// and the bytes that printing sends.
#include <termios.h>
#include <time.h>

#include <chrono>
#include <string>

#include "hwbridge/arduino/hardware_serial.h"
#include "hwbridge/arduino/string.h"
#include "serial_pty.h"

namespace {

using Clock = std::chrono::steady_clock;
using hwb::arduino::HardwareSerial;

long long ms_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

long long cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

class SketchSerial : public testing::Test {
 protected:
  void SetUp() override {
    ::Serial.portName = pty.slave.c_str();
    port.begin(9600);
    port.setTimeout(200);
  }
  void TearDown() override { port.end(); }

  void arrive(const std::string& bytes) {
    pty.send(bytes);
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (port.available() < static_cast<int>(bytes.size()) && Clock::now() < deadline) {
    }
    ASSERT_EQ(port.available(), static_cast<int>(bytes.size()));
  }

  serialtest::Pty pty;
  HardwareSerial& port = hwb::arduino::Serial;
};

TEST_F(SketchSerial, ReadAndPeekAnswerAtOnceWhenNothingCame) {
  port.setTimeout(5000);
  auto start = Clock::now();
  EXPECT_EQ(port.read(), -1);
  EXPECT_EQ(port.peek(), -1);
  EXPECT_LT(ms_since(start), 1000);
  arrive("A");
  EXPECT_EQ(port.peek(), 'A');
  EXPECT_EQ(port.available(), 1);
  EXPECT_EQ(port.read(), 'A');
  EXPECT_EQ(port.read(), -1);
}

// The time-out sleeps on the port, so a wait costs next to no CPU time; an
// operation that never gets its byte ends once the time is up.
TEST_F(SketchSerial, TimeOutsAreMillisecondsOfTheClock) {
  struct {
    const char* waiting;
    const char* what;
  } const cases[] = {{"", "readBytes"}, {"42", "parseInt"}, {"ab", "readString"}, {"xyz", "find"}};
  for (const auto& c : cases) {
    if (*c.waiting != '\0') arrive(c.waiting);
    long long cpu = cpu_ms();
    auto start = Clock::now();
    std::string what = c.what;
    if (what == "readBytes") {
      char buf[4];
      EXPECT_EQ(port.readBytes(buf, sizeof buf), 0u);
    } else if (what == "parseInt") {
      EXPECT_EQ(port.parseInt(), 42);
    } else if (what == "readString") {
      EXPECT_STREQ(port.readString().c_str(), "ab");
    } else {
      EXPECT_FALSE(port.find("OK"));
    }
    EXPECT_GE(ms_since(start), 199) << what;  // whole milliseconds, as Arduino counts them
    EXPECT_LT(ms_since(start), 5000) << what;
    EXPECT_LT(cpu_ms() - cpu, 100) << what << " spun for its time-out";
  }
}

TEST_F(SketchSerial, TextOperationsTakeWhatTheyMatchAndLeaveTheRest) {
  arrive("ab\ncd;aaab-17x");
  char word[8] = {};
  EXPECT_EQ(port.readBytesUntil('\n', word, sizeof word), 2u);
  EXPECT_STREQ(word, "ab");  // the terminator is taken, not stored
  EXPECT_STREQ(port.readStringUntil(';').c_str(), "cd");
  EXPECT_TRUE(port.find("aab"));  // its own start repeats before it
  EXPECT_EQ(port.parseInt(), -17);
  EXPECT_EQ(port.read(), 'x');
}

TEST_F(SketchSerial, FlushWaitsForTheOutputAndKeepsTheInput) {
  arrive("abc");
  port.print("out");
  port.flush();
  EXPECT_EQ(port.available(), 3);
  EXPECT_EQ(pty.receive(3), "out");
  EXPECT_EQ(port.availableForWrite(), hwb::arduino::SERIAL_TX_BUFFER_SIZE - 1);
  EXPECT_TRUE(static_cast<bool>(port));
}

// A pty keeps the rate and the stop bits (it takes neither data bits nor
// parity).
TEST_F(SketchSerial, BeginSetsTheRateAndTheStopBits) {
  using namespace hwb::arduino;
  struct {
    unsigned long baud;
    uint8_t config;
    speed_t speed;
    bool twoStopBits;
  } const cases[] = {
      {4800, SERIAL_8N1, B4800, false},
      {300, SERIAL_7E1, B300, false},
      {115200, SERIAL_8O2, B115200, true},
      {1200, SERIAL_5N2, B1200, true},
  };
  for (const auto& c : cases) {
    port.begin(c.baud, c.config);
    termios line{};
    ASSERT_EQ(tcgetattr(::Serial.portFd, &line), 0);
    EXPECT_EQ(cfgetospeed(&line), c.speed) << c.baud;
    EXPECT_EQ((line.c_cflag & CSTOPB) != 0, c.twoStopBits) << c.baud;
  }
}

// A rate without a B constant is set as a number, or, where the kernel
// takes none (qemu-arm's system calls do not), the refusal is told.
TEST_F(SketchSerial, ARateWithoutACodeIsSetAsANumber) {
  constexpr speed_t BY_NUMBER = 0x1000;  // the kernel's BOTHER
  testing::internal::CaptureStderr();
  port.begin(31250);
  std::string said = testing::internal::GetCapturedStderr();
  termios line{};
  ASSERT_EQ(tcgetattr(::Serial.portFd, &line), 0);
  if (cfgetospeed(&line) == BY_NUMBER) {
    EXPECT_EQ(said, "");
  } else {
    EXPECT_EQ(said, "Serial.begin: the port takes no rate of 31250 baud\n");
  }
}

TEST_F(SketchSerial, PrintingSendsArduinosBytes) {
  const uint8_t raw[] = {1, 0, 2};
  port.write(raw, sizeof raw);
  port.write(0);
  port.print(-1, hwb::arduino::HEX);
  port.print(' ');
  port.print(-42);
  port.print(' ');
  port.print(255, hwb::arduino::BIN);
  port.println(static_cast<unsigned char>(7));
  static const char expected[] =
      "\x01\x00\x02\x00"
      "FFFFFFFF -42 11111111"
      "7\r\n";
  EXPECT_EQ(pty.receive(sizeof expected - 1), std::string(expected, sizeof expected - 1));
}

}  // namespace
