// SPDX-License-Identifier: MIT
// A terminal device's rate as a number, for a rate termios has no code for.
#ifndef HWBRIDGE_ARDUINO_PORT_RATE_H
#define HWBRIDGE_ARDUINO_PORT_RATE_H

namespace hwb {
namespace arduino {

// False when the device (or the kernel) takes no such setting.
bool set_rate_as_number(int fd, unsigned long baud);

}  // namespace arduino
}  // namespace hwb

#endif
