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

// Edges as line events: `line` made an input that reports `mode`'s edges
// (requested if it is not yet), events of an earlier selection dropped.
// False, with a message, when the line cannot be had.
bool kernel_watch_edges(int pin, int line, Digivalue mode);
// The line stays held, an input without edges.
void kernel_stop_edges(int line);
// The request's descriptor, readable when an event waits; -1 for a line not
// held.
int kernel_event_fd(int line);
// Reads the events waiting (at least one: it blocks until one comes): how
// many, -1 when the read fails. `lost` is how many the kernel dropped before
// them, from the gap in their sequence numbers.
int kernel_take_edges(int line, unsigned long* lost);

}  // namespace hwb

#endif
