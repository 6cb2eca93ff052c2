// SPDX-License-Identifier: MIT
// Through termios2 (TCGETS2/TCSETS2, BOTHER): 31250, 250000 and any other
// rate an Arduino user may ask for. Kept apart from the files that use
// <termios.h>, whose struct termios the kernel's header defines again.
#include "arduino/port_rate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace hwb {
namespace arduino {

bool set_rate_as_number(int fd, unsigned long baud) {
  struct termios2 line;
  if (ioctl(fd, TCGETS2, &line) != 0) return false;
  line.c_cflag &= ~(CBAUD | CIBAUD);
  line.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  line.c_ispeed = static_cast<speed_t>(baud);
  line.c_ospeed = static_cast<speed_t>(baud);
  return ioctl(fd, TCSETS2, &line) == 0;
}

}  // namespace arduino
}  // namespace hwb
