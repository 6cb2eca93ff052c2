// Shared inside the library: facts that start-up leaves behind.
#ifndef HWBRIDGE_BOARD_INTERNAL_H
#define HWBRIDGE_BOARD_INTERNAL_H

#include "hwbridge.h"

namespace hwb {

// What raspberryPinNumber gives for a board pin without a GPIO line.
constexpr int NO_GPIO_LINE = -1;

// False when start-up could not map the GPIO block: nothing may then be
// loaded or stored through `gpio`.
inline bool gpio_mapped() { return gpio.regs != nullptr; }

}  // namespace hwb

#endif
