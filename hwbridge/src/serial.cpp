// SPDX-License-Identifier: MIT
// SerialPi: opening and configuring the UART's terminal device, and raw byte
// I/O on it. The UART registers are the kernel's; this only talks termios.
#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board_internal.h"
#include "device_paths.h"
#include "device_tree.h"
#include "hwbridge.h"
#include "serial_internal.h"
#include "soc.h"

namespace hwb {

void send_all(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t sent = ::write(fd, p, n);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    p += sent;
    n -= static_cast<size_t>(sent);
  }
}

void port_failed() {
  std::fputs("Failed to get byte count on serial.\n", stderr);
  std::exit(-1);
}

}  // namespace hwb

namespace {

// Unlisted speeds (4800 among them) fall through to 230400 without a word.
speed_t speed_code(int baud) {
  switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B230400;
  }
}

// The PL011's Bluetooth child, enabled: where the PL011 serves the board's
// Bluetooth chip (the Pi 3, Pi 4, Zero W and their kin), unless
// dtoverlay=disable-bt (or miniuart-bt) disables it.
constexpr const char* PL011_BLUETOOTH_NODE = "soc/serial@7e201000/bluetooth";

// The Pi 5 family's header UART: the RP1's UART0 on BCM 14 and 15, ttyAMA0
// (the tree's serial0 alias names it too, so the PL011 driver numbers it 0),
// turned on by dtparam=uart0=on or a uart0 overlay. Its tree's uart0 alias
// names its node, whose status says whether it is on.
constexpr const char* RP1_UART0_ALIAS = "uart0";

// Why ttyAMA0 is not the header's UART on this board: a line to add to the
// failed open's message; null where it is, or where the tree cannot tell.
const char* pl011_refusal() {
  const char* tree = hwb::device_tree_path();
  if (hwb::board_soc().soc == hwb::Soc::BCM2712) {
    char node[256];
    if (!hwb::alias_node(tree, RP1_UART0_ALIAS, node, sizeof node) || hwb::node_enabled(tree, node)) return nullptr;
    return "Serial.begin: the header's UART (UART0, ttyAMA0) is off on this board; turn it on with dtparam=uart0=on "
           "in config.txt\n";
  }
  if (!hwb::node_enabled(tree, PL011_BLUETOOTH_NODE)) return nullptr;
  return "Serial.begin: the PL011 (ttyAMA0) serves Bluetooth on this board; give the header a UART with "
         "enable_uart=1 (the mini UART, /dev/serial0) or dtoverlay=disable-bt (the PL011) in config.txt\n";
}

// Status 255, with `why` (a line) after the port's name where there is more to say.
[[noreturn]] void open_failed(const char* port, const char* why) {
  std::fprintf(stderr, "Unable to open the serial port %s - \n%s", port, why);
  std::exit(-1);
}

// One byte from the port, waiting for it; -1 on failure or end of file.
int read_port(int fd) {
  unsigned char byte;
  for (;;) {
    ssize_t got = ::read(fd, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && errno == EINTR) continue;
    return -1;
  }
}

}  // namespace

void SerialPi::begin(int serialSpeed) {
  baudCode = speed_code(serialSpeed);
  byteHeld = false;

  // Without serial0 the port is ttyAMA0, the PL011 (on a BCM2712 always, the
  // RP1's UART0); where that serves Bluetooth, or is off, bytes sent there
  // would not reach the header.
  if (std::strcmp(portName, hwb::serial_device_path()) == 0) {
    const char* why = pl011_refusal();
    if (why != nullptr) open_failed(portName, why);
  }
  portFd = open(portName, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (portFd == -1) open_failed(portName, "");
  // Opened non-blocking so that the open does not wait for carrier; reads
  // from here on wait for their byte.
  fcntl(portFd, F_SETFL, O_RDWR);

  tcgetattr(portFd, &portOptions);
  cfmakeraw(&portOptions);
  cfsetispeed(&portOptions, baudCode);
  cfsetospeed(&portOptions, baudCode);
  portOptions.c_cflag |= (CLOCAL | CREAD);
  portOptions.c_cflag &= ~PARENB;
  portOptions.c_cflag &= ~CSTOPB;
  portOptions.c_cflag &= ~CSIZE;
  portOptions.c_cflag |= CS8;
  // Flow control that another program left on the port goes too: with
  // CRTSCTS and no CTS wired every write would wait for good.
  portOptions.c_cflag &= ~CRTSCTS;
  portOptions.c_iflag &= ~(IXON | IXOFF | IXANY);
  portOptions.c_lflag &= ~(ICANON | ECHO | ECHOE | ISIG);
  portOptions.c_oflag &= ~OPOST;
  tcsetattr(portFd, TCSANOW, &portOptions);

  // Not every terminal has modem lines (a pty has none): failures are fine.
  ioctl(portFd, TIOCMGET, &lineStatus);
  lineStatus |= TIOCM_DTR;
  lineStatus |= TIOCM_RTS;
  ioctl(portFd, TIOCMSET, &lineStatus);

  usleep(10000);
}

void SerialPi::end() {
  byteHeld = false;  // it belonged to the port's input, which goes with it
  close(portFd);
  hwb::serial_device_closed();
}

void SerialPi::print(const char* message) { hwb::send_all(portFd, message, std::strlen(message)); }

void SerialPi::print(char message) { hwb::send_all(portFd, &message, 1); }

int SerialPi::write(unsigned char message) {
  hwb::send_all(portFd, &message, 1);
  return 1;
}

int SerialPi::write(const char* message) {
  size_t length = std::strlen(message);
  hwb::send_all(portFd, message, length);
  return static_cast<int>(length);
}

int SerialPi::write(char* message, int size) {
  if (size > 0) hwb::send_all(portFd, message, static_cast<size_t>(size));
  return size;
}

int SerialPi::available() {
  int count = 0;
  if (ioctl(portFd, FIONREAD, &count) < 0) hwb::port_failed();
  return count + (byteHeld ? 1 : 0);
}

int SerialPi::takeByte() {
  if (byteHeld) {
    byteHeld = false;
    return heldByte;
  }
  return read_port(portFd);
}

int SerialPi::read() {
  int byte = takeByte();
  if (byte < 0) return -1;
  lastByte = static_cast<unsigned char>(byte);
  return lastByte;
}

// The byte is taken from the port and held, so that the next taking
// operation gets it first and available goes on counting it.
int SerialPi::peek() {
  if (!byteHeld) {
    int byte = read_port(portFd);
    if (byte < 0) return -1;
    heldByte = static_cast<unsigned char>(byte);
    byteHeld = true;
  }
  lastByte = heldByte;
  return lastByte;
}

void SerialPi::flush() {
  while (available() != 0) {
    int byte = takeByte();
    if (byte < 0) return;
    lastByte = static_cast<unsigned char>(byte);
  }
}

void SerialPi::setTimeout(long timeout) { timeoutUs = timeout; }
