// SPDX-License-Identifier: MIT
// The line's rate and frame on a terminal device.
#ifndef HWBRIDGE_ARDUINO_PORT_FORMAT_H
#define HWBRIDGE_ARDUINO_PORT_FORMAT_H

#include <cstdint>

namespace hwb {
namespace arduino {

// Any rate in baud, and a SERIAL_xyz frame (data bits, parity, stop bits).
// False when the port is a terminal that refused the rate; a device that is
// no terminal (a pipe, a file) has nothing to set.
bool set_port_format(int fd, unsigned long baud, uint8_t config);

}  // namespace arduino
}  // namespace hwb

#endif
