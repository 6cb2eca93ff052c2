// SPDX-License-Identifier: MIT
// The board's clock, which the trace, the waveform and the peers stamp
// events with.
#ifndef HWSIM_BOARD_CLOCK_H
#define HWSIM_BOARD_CLOCK_H

#include <cstdint>

namespace hwsim {

// Starts the clock when the board comes up, unless something asked the time
// before.
void start_board_clock();

// Microseconds since the board came up.
uint64_t now_us();

}  // namespace hwsim

#endif
