// SPDX-License-Identifier: MIT
// Through termios2 (TCGETS2/TCSETS2): a rate that has a B constant as that
// code, any other as a number (BOTHER), so that every rate an Arduino user
// may ask for works, 31250 and 250000 among them. Kept apart from the files
// that use <termios.h>, whose struct termios the kernel's header defines
// again.
#include "arduino/port_format.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace hwb {
namespace arduino {

namespace {

// A SERIAL_xyz value as an Uno's control register holds it: bits 2..1 the
// data bits less 5, bit 3 two stop bits, bits 5..4 the parity (2 even, 3 odd).
constexpr unsigned DATA_SHIFT = 1;
constexpr unsigned DATA_MASK = 0x3;
constexpr unsigned TWO_STOP = 0x08;
constexpr unsigned PARITY_SHIFT = 4;
constexpr unsigned PARITY_EVEN = 2;
constexpr unsigned PARITY_ODD = 3;

constexpr tcflag_t DATA_BITS[] = {CS5, CS6, CS7, CS8};

struct Rate {
  unsigned long baud;
  tcflag_t code;
};
constexpr Rate NAMED_RATES[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

tcflag_t rate_code(unsigned long baud) {
  for (const Rate& rate : NAMED_RATES) {
    if (rate.baud == baud) return rate.code;
  }
  return BOTHER;
}

}  // namespace

bool set_port_format(int fd, unsigned long baud, uint8_t config) {
  struct termios2 line;
  if (ioctl(fd, TCGETS2, &line) != 0) return false;
  line.c_cflag &= ~(CBAUD | CIBAUD | CSIZE | CSTOPB | PARENB | PARODD);
  tcflag_t code = rate_code(baud);
  line.c_cflag |= code | (code << IBSHIFT) | DATA_BITS[(config >> DATA_SHIFT) & DATA_MASK];
  if (config & TWO_STOP) line.c_cflag |= CSTOPB;
  unsigned parity = (config >> PARITY_SHIFT) & 0x3;
  if (parity == PARITY_EVEN) line.c_cflag |= PARENB;
  if (parity == PARITY_ODD) line.c_cflag |= PARENB | PARODD;
  line.c_ispeed = static_cast<speed_t>(baud);
  line.c_ospeed = static_cast<speed_t>(baud);
  return ioctl(fd, TCSETS2, &line) == 0;
}

}  // namespace arduino
}  // namespace hwb
