// SPDX-License-Identifier: MIT
// The header's GPIO lines through the kernel's GPIO character device (uAPI
// v2): the kernel path's pins. Each line is requested at its first pinMode
// and held until the process ends, since the kernel makes a released line an
// input again.
#ifndef HWBRIDGE_KERNEL_GPIO_H
#define HWBRIDGE_KERNEL_GPIO_H

#include "hwbridge.h"

namespace hwb {

// Opens the chip whose label is the SoC's header driver's, the lowest
// numbered one if there are several. None, or none that opens, ends the
// process with status 1, naming the node that failed.
void open_gpio_chip();

// `line` is board pin `pin`'s. A mode that selects nothing does nothing; a
// line that a kernel bus driver holds is refused with a message.
void kernel_pin_mode(int pin, int line, Pinmode mode);
// Values other than 0 and 1 do nothing. A line not yet requested keeps the
// level for the output it becomes; it reads 0.
void kernel_write(int line, int value);
int kernel_read(int line);

}  // namespace hwb

#endif
