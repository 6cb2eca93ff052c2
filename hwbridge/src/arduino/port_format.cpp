// SPDX-License-Identifier: MIT
// Through termios2 (TCGETS2/TCSETS2), which takes the rate as a number
// (BOTHER): every rate an Arduino user may ask for, 4800, 31250 and 250000
// among them, not only those that have a B constant. Kept apart from the
// files that use <termios.h>, whose struct termios the kernel's header
// defines again.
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

}  // namespace

bool set_port_format(int fd, unsigned long baud, uint8_t config) {
  struct termios2 line;
  if (ioctl(fd, TCGETS2, &line) != 0) return false;
  line.c_cflag &= ~(CBAUD | CIBAUD | CSIZE | CSTOPB | PARENB | PARODD);
  line.c_cflag |= BOTHER | (BOTHER << IBSHIFT) | DATA_BITS[(config >> DATA_SHIFT) & DATA_MASK];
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
