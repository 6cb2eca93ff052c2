// SPDX-License-Identifier: MIT
// The line's rate and frame on a terminal device.
#ifndef HWBRIDGE_ARDUINO_PORT_FORMAT_H
#define HWBRIDGE_ARDUINO_PORT_FORMAT_H

#include <cstdint>

namespace hwb {
namespace arduino {

// Any rate in baud, and a SERIAL_xyz frame (data bits, parity, stop bits).
// False when the device takes no such setting (a pipe, say).
bool set_port_format(int fd, unsigned long baud, uint8_t config);

}  // namespace arduino
}  // namespace hwb

#endif
