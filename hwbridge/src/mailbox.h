// SPDX-License-Identifier: MIT
// The firmware's figure for the core clock, asked through the VideoCore
// mailbox that Raspberry Pi OS's kernels offer as /dev/vcio.
#ifndef HWBRIDGE_MAILBOX_H
#define HWBRIDGE_MAILBOX_H

#include <cstdint>

namespace hwb {

// The core clock's rate in Hz as the firmware runs it; false when there is
// no such device or the firmware does not answer.
bool firmware_core_clock_hz(uint32_t* hz);

}  // namespace hwb

#endif
