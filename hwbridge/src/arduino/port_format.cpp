// SPDX-License-Identifier: MIT
// The frame and a rate that termios has a code for through termios itself;
// any other rate as a number (port_rate.cpp).
#include "arduino/port_format.h"

#include <termios.h>

#include "arduino/port_rate.h"

namespace hwb {
namespace arduino {

namespace {

// A SERIAL_xyz value as an Uno's control register holds it: bits 2..1 the
// data bits less 5, bit 3 two stop bits, bits 5..4 the parity (2 even, 3 odd).
constexpr unsigned DATA_SHIFT = 1;
constexpr unsigned DATA_MASK = 0x3;
constexpr unsigned TWO_STOP = 0x08;
constexpr unsigned PARITY_SHIFT = 4;
constexpr unsigned PARITY_MASK = 0x3;
constexpr unsigned PARITY_EVEN = 2;
constexpr unsigned PARITY_ODD = 3;

constexpr tcflag_t DATA_BITS[] = {CS5, CS6, CS7, CS8};

struct Rate {
  unsigned long baud;
  speed_t code;
};
constexpr Rate NAMED_RATES[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

// B0 when termios has no code for the rate.
speed_t rate_code(unsigned long baud) {
  for (const Rate& rate : NAMED_RATES) {
    if (rate.baud == baud) return rate.code;
  }
  return B0;
}

}  // namespace

bool set_port_format(int fd, unsigned long baud, uint8_t config) {
  termios line;
  if (tcgetattr(fd, &line) != 0) return true;
  line.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD);
  line.c_cflag |= DATA_BITS[(config >> DATA_SHIFT) & DATA_MASK];
  if (config & TWO_STOP) line.c_cflag |= CSTOPB;
  unsigned parity = (config >> PARITY_SHIFT) & PARITY_MASK;
  if (parity == PARITY_EVEN) line.c_cflag |= PARENB;
  if (parity == PARITY_ODD) line.c_cflag |= PARENB | PARODD;
  speed_t code = rate_code(baud);
  if (code != B0) {
    cfsetispeed(&line, code);
    cfsetospeed(&line, code);
  }
  return tcsetattr(fd, TCSANOW, &line) == 0 && (code != B0 || set_rate_as_number(fd, baud));
}

}  // namespace arduino
}  // namespace hwb
