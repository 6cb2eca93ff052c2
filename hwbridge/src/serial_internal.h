// SPDX-License-Identifier: MIT
// Shared by the serial sources.
#ifndef HWBRIDGE_SERIAL_INTERNAL_H
#define HWBRIDGE_SERIAL_INTERNAL_H

#include <cstddef>

namespace hwb {

// Queues all `n` bytes on `fd`: a write that a signal cut short is carried on
// with the rest, one interrupted before any byte is made again. Stops only at
// a real error, which no caller reports.
void send_all(int fd, const void* data, size_t n);

// Ends the program as a port that can no longer be read must: the message of
// a failed byte count, status 255.
[[noreturn]] void port_failed();

}  // namespace hwb

#endif
