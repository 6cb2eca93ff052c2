// SPDX-License-Identifier: MIT
// Shared inside the library: facts that start-up leaves behind.
#ifndef HWBRIDGE_BOARD_INTERNAL_H
#define HWBRIDGE_BOARD_INTERNAL_H

#include "hwbridge.h"

namespace hwb {

// What raspberryPinNumber gives for a board pin without a GPIO line.
constexpr int NO_GPIO_LINE = -1;

// Reads the board revision and keeps it for raspberryPinNumber and later
// getBoardRev calls; each start-up constructor calls it first.
void keep_board_rev();

// A reading of the monotonic clock, which the waits and millis measure on
// (start_program and end_point hold such readings).
struct timeval clock_reading();

// False until start-up has mapped the GPIO block (a program's own static
// constructor may run first): nothing may then be loaded or stored through
// `gpio`. Start-up ends the process when the mapping fails.
inline bool gpio_mapped() { return gpio.regs != nullptr; }

// The function (GPIO_FSEL_*) that the line's function-select field holds:
// one load of the mapped block.
unsigned line_function(unsigned line);

}  // namespace hwb

#endif
