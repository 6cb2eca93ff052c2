// SPDX-License-Identifier: MIT
// The serial port over a real pty: what begin makes of the terminal, the raw
// sends as bytes on the wire, and the receive side (available, read, peek,
// flush), including interrupted system calls and a port that goes away.
#include <sys/ioctl.h>
#include <termios.h>

#include <functional>

#include "alarm_timer.h"
#include "child.h"
#include "serial_pty.h"

using hwbtest::AlarmTimer;
using serialtest::Pty;
using serialtest::SerialOnPty;
using serialtest::wait_available;

namespace {

// ---------------------------------------------------------------------------
// begin

struct SpeedCase {
  int baud;
  speed_t code;
  friend void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.baud; }
};

class Speed : public testing::TestWithParam<SpeedCase> {};

TEST_P(Speed, BeginLeavesTheLineRaw8N1AtTheChosenSpeed) {
  Pty pty;
  Serial.portName = pty.slave.c_str();
  // A pty has no modem lines, so TIOCMGET leaves this as it is: begin must
  // add DTR and RTS to what it read, not replace it.
  Serial.lineStatus = 0x100;
  auto t0 = std::chrono::steady_clock::now();
  Serial.begin(GetParam().baud);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(10));  // the settling pause

  EXPECT_EQ(Serial.baudCode, GetParam().code);
  termios t{};
  ASSERT_EQ(tcgetattr(Serial.portFd, &t), 0);
  EXPECT_EQ(cfgetispeed(&t), GetParam().code);
  EXPECT_EQ(cfgetospeed(&t), GetParam().code);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHOE | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT), 0u);
  EXPECT_EQ(t.c_cc[VMIN], 1);
  EXPECT_EQ(t.c_cc[VTIME], 0);
  // What was applied is what the object keeps.
  EXPECT_EQ(t.c_iflag, Serial.portOptions.c_iflag);
  EXPECT_EQ(t.c_oflag, Serial.portOptions.c_oflag);
  EXPECT_EQ(t.c_cflag, Serial.portOptions.c_cflag);
  EXPECT_EQ(t.c_lflag, Serial.portOptions.c_lflag);
  // Reads wait for their byte.
  EXPECT_EQ(fcntl(Serial.portFd, F_GETFL) & O_NONBLOCK, 0);
  // DTR and RTS are asked for on top of the bits read.
  EXPECT_EQ(Serial.lineStatus, 0x100 | TIOCM_DTR | TIOCM_RTS);
  Serial.end();
}

INSTANTIATE_TEST_SUITE_P(Table, Speed,
                         testing::Values(SpeedCase{50, B50}, SpeedCase{75, B75}, SpeedCase{110, B110},
                                         SpeedCase{134, B134}, SpeedCase{150, B150}, SpeedCase{200, B200},
                                         SpeedCase{300, B300}, SpeedCase{600, B600}, SpeedCase{1200, B1200},
                                         SpeedCase{1800, B1800}, SpeedCase{2400, B2400}, SpeedCase{9600, B9600},
                                         SpeedCase{19200, B19200}, SpeedCase{38400, B38400}, SpeedCase{57600, B57600},
                                         SpeedCase{115200, B115200},
                                         // Unlisted speeds quietly give 230400.
                                         SpeedCase{4800, B230400}, SpeedCase{230400, B230400}, SpeedCase{0, B230400},
                                         SpeedCase{1000, B230400}, SpeedCase{-1, B230400}));

// Another program (a Bluetooth attach tool, say) left hardware and software
// flow control on the port, and keeps it open so the settings stay.
TEST(SerialFlowControl, BeginSwitchesOffFlowControlItFinds) {
  Pty pty;
  int other = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  termios left{};
  ASSERT_EQ(tcgetattr(other, &left), 0);
  left.c_cflag |= CRTSCTS;
  left.c_iflag |= IXON | IXOFF | IXANY;
  ASSERT_EQ(tcsetattr(other, TCSANOW, &left), 0);

  Serial.portName = pty.slave.c_str();
  Serial.begin(115200);
  termios t{};
  ASSERT_EQ(tcgetattr(Serial.portFd, &t), 0);
  EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY), 0u);
  Serial.end();
  close(other);
}

TEST_F(SerialOnPty, EndThenBeginOpensThePortAfresh) {
  int first = Serial.portFd;
  Serial.end();
  EXPECT_EQ(fcntl(first, F_GETFD), -1);  // closed

  Serial.begin(9600);
  termios t{};
  ASSERT_EQ(tcgetattr(Serial.portFd, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
  Serial.print("ok");
  EXPECT_EQ(pty.receive(2), "ok");
}

// ---------------------------------------------------------------------------
// Raw sends

constexpr char MARK = '\x1e';
constexpr int NO_RESULT = -99;

struct SendCase {
  const char* name;
  std::function<int()> call;
  std::string wire;
  int result;
  friend void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }
};

class Send : public SerialOnPty, public testing::WithParamInterface<SendCase> {};

TEST_P(Send, PutsExactlyTheseBytesOnTheWire) {
  EXPECT_EQ(GetParam().call(), GetParam().result);
  Serial.print(MARK);
  EXPECT_EQ(pty.receive_until(MARK), GetParam().wire);
}

char three[] = "abcdef";

// One case a line, as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Forms, Send,
    testing::Values(
        SendCase{"print_text", [] { Serial.print("AT"); return NO_RESULT; }, "AT", NO_RESULT},
        SendCase{"print_empty", [] { Serial.print(""); return NO_RESULT; }, "", NO_RESULT},
        SendCase{"print_char", [] { Serial.print('x'); return NO_RESULT; }, "x", NO_RESULT},
        SendCase{"print_nul", [] { Serial.print('\0'); return NO_RESULT; }, std::string(1, '\0'), NO_RESULT},
        SendCase{"write_text", [] { return Serial.write("hello"); }, "hello", 5},
        SendCase{"write_empty", [] { return Serial.write(""); }, "", 0},
        SendCase{"write_buffer", [] { return Serial.write(three, 3); }, "abc", 3},
        SendCase{"write_byte", [] { return Serial.write(static_cast<unsigned char>(0xFF)); }, "\xff", 1},
        // Raw means raw: no line-end translation on the way out.
        SendCase{"write_newline", [] { return Serial.write("a\nb"); }, "a\nb", 3}),
    [](const testing::TestParamInfo<SendCase>& i) { return i.param.name; });
// clang-format on

// ---------------------------------------------------------------------------
// Receiving

TEST_F(SerialOnPty, ReadAndPeekGiveHighBytesUnsigned) {
  arrive("\xff\x80");
  EXPECT_EQ(Serial.peek(), 255);
  EXPECT_EQ(Serial.read(), 255);
  EXPECT_EQ(Serial.read(), 128);
  EXPECT_EQ(Serial.lastByte, 128);
}

TEST_F(SerialOnPty, PeekKeepsItsByteForTheNextRead) {
  arrive("ab");
  EXPECT_EQ(Serial.peek(), 'a');
  EXPECT_EQ(Serial.peek(), 'a');
  EXPECT_EQ(Serial.lastByte, 'a');
  EXPECT_EQ(Serial.available(), 2);  // the peeked byte still counts
  EXPECT_EQ(Serial.read(), 'a');
  EXPECT_EQ(Serial.available(), 1);
  EXPECT_EQ(Serial.read(), 'b');
  EXPECT_EQ(Serial.available(), 0);
}

TEST_F(SerialOnPty, ReadAndPeekWaitForAByte) {
  for (auto op : {&SerialPi::read, &SerialPi::peek}) {
    std::thread late([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      pty.send("z");
    });
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ((Serial.*op)(), 'z');
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(90));
    late.join();
    Serial.flush();
  }
}

TEST_F(SerialOnPty, FlushDiscardsWhatIsWaitingAndThePeekedByte) {
  Serial.flush();  // nothing waiting: returns at once
  EXPECT_EQ(Serial.available(), 0);

  arrive("xyz");
  EXPECT_EQ(Serial.peek(), 'x');
  Serial.flush();
  EXPECT_EQ(Serial.available(), 0);
  EXPECT_EQ(Serial.lastByte, 'z');
  arrive("n");
  EXPECT_EQ(Serial.read(), 'n');
}

TEST_F(SerialOnPty, SetTimeoutOnlyStoresTheValue) {
  for (long t : {2000L, 0L, -5L}) {
    Serial.setTimeout(t);
    EXPECT_EQ(Serial.timeoutUs, t);
  }
}

// A port whose far end has gone: a failed read is not a byte.
TEST_F(SerialOnPty, ReadAndPeekReportAFailedReadAsMinusOne) {
  arrive("q");
  EXPECT_EQ(Serial.read(), 'q');
  pty.close_master();
  EXPECT_EQ(Serial.peek(), -1);
  EXPECT_EQ(Serial.read(), -1);
  EXPECT_EQ(Serial.lastByte, 'q');
}

// ---------------------------------------------------------------------------
// Signals: a call interrupted by a handler installed without SA_RESTART.

TEST_F(SerialOnPty, AWriteCutShortByASignalIsFinished) {
  // Far more than the pty buffers: the write blocks until the far end reads,
  // and the signals cut it into pieces.
  std::string data(1 << 20, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  std::string got;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    got = pty.receive(data.size());
  });
  int sent;
  {
    AlarmTimer timer(2000);
    sent = Serial.write(data.data(), static_cast<int>(data.size()));
  }
  reader.join();
  EXPECT_GT(AlarmTimer::caught(), 0);
  EXPECT_EQ(sent, static_cast<int>(data.size()));
  EXPECT_EQ(got.size(), data.size());
  EXPECT_TRUE(got == data);
}

TEST_F(SerialOnPty, AReadInterruptedBySignalsWaitsOnForItsByte) {
  arrive("a");
  ASSERT_EQ(Serial.read(), 'a');
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pty.send("b");
  });
  int first, second;
  {
    AlarmTimer timer(10000);
    first = Serial.read();
    pty.send("c");
    second = Serial.peek();
  }
  late.join();
  EXPECT_GT(AlarmTimer::caught(), 0);
  EXPECT_EQ(first, 'b');
  EXPECT_EQ(second, 'c');
}

// ---------------------------------------------------------------------------
// What ends the process

TEST(SerialFailure, AMissingDeviceEndsTheProcessWith255) {
  auto r = hwbtest::run_child(SERIAL_CHILD_PATH, {{"HWBRIDGE_SIM_TTY", "/dev/no-such-tty"}}, {"begin"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Unable to open the serial port /dev/no-such-tty - \n");
  EXPECT_EQ(r.out, "main\n");
}

TEST(SerialFailure, AByteCountThatCannotBeHadEndsTheProcessWith255) {
  Pty pty;
  auto r = hwbtest::run_child(SERIAL_CHILD_PATH, {{"HWBRIDGE_SIM_TTY", pty.slave}}, {"available-after-end"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Failed to get byte count on serial.\n");
  EXPECT_EQ(r.out, "main\nopen\n");
}

// The far end sends `input`, waits until the program has taken it, and hangs
// up while a parser waits for its next byte.
struct HangUpCase {
  const char* name;
  const char* action;
  const char* input;
  int status;
  const char* out;
  const char* err;
  friend void PrintTo(const HangUpCase& c, std::ostream* os) { *os << c.name; }
};

class HangUp : public testing::TestWithParam<HangUpCase> {};

TEST_P(HangUp, EndsAParserThatHasNoNumberYet) {
  const HangUpCase& c = GetParam();
  Pty pty;
  std::thread far_end([&] {
    if (pty.receive(1, 30000) != "R") return;
    // A second opening of the slave shows its input queue: a hang-up would
    // throw away whatever the program had not read yet.
    int watch = open(pty.slave.c_str(), O_RDONLY | O_NOCTTY);
    pty.send(c.input);
    int waiting = 0;
    for (int ms = 0; ms < 100 || (waiting > 0 && ms < 30000); ms += 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ioctl(watch, FIONREAD, &waiting);
    }
    pty.close_master();
    close(watch);
  });
  auto r = hwbtest::run_child(SERIAL_CHILD_PATH, {{"HWBRIDGE_SIM_TTY", pty.slave}}, {c.action});
  far_end.join();
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, std::string("main\n") + c.out);
  EXPECT_EQ(r.err, c.err);
}

const char* const kCountFailed = "Failed to get byte count on serial.\n";

// A number already begun ends as at any byte that is not part of it.
INSTANTIATE_TEST_SUITE_P(Parsers, HangUp,
                         testing::Values(HangUpCase{"IntBeforeAnyByte", "parse-int", "", 255, "", kCountFailed},
                                         HangUpCase{"IntAfterJunk", "parse-int", "x.+ ", 255, "", kCountFailed},
                                         HangUpCase{"FloatAfterJunk", "parse-float", ".", 255, "", kCountFailed},
                                         HangUpCase{"IntBegun", "parse-int", "x42", 0, "value=42\n", ""},
                                         HangUpCase{"IntOfAMinusAlone", "parse-int", "-", 0, "value=0\n", ""},
                                         HangUpCase{"FloatBegun", "parse-float", "-2.5", 0, "value=-2.5\n", ""}),
                         [](const testing::TestParamInfo<HangUpCase>& info) { return info.param.name; });

}  // namespace
