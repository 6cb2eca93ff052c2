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

// Takes the origin of micros; the Wire constructor calls it beside the
// reading of start_program.
void keep_monotonic_start();

// False when start-up could not map the GPIO block: nothing may then be
// loaded or stored through `gpio`.
inline bool gpio_mapped() { return gpio.regs != nullptr; }

}  // namespace hwb

#endif
