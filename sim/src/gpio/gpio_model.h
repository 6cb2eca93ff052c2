// SPDX-License-Identifier: MIT
// GPIO lines of the board model, for the other parts of the virtual board.
#ifndef HWSIM_GPIO_MODEL_H
#define HWSIM_GPIO_MODEL_H

#include <cstdint>
#include <functional>

#include "block.h"

namespace hwsim {

// Called, with the board's lock held, whenever a line's level (what GPLEV
// shows) changes. The listener must not access registers.
using LevelListener = std::function<void(unsigned line, int level, uint64_t t_us)>;
void on_level_change(LevelListener listener);

// Called, with the board's lock held, after a write or an input has changed
// a line's level or function; the listener asks the lines it follows.
using PinsListener = std::function<void()>;
void on_pins_change(PinsListener listener);

void set_input_level(unsigned line, int level);
int level_of(unsigned line);
// The line's 3-bit function code; a controller reaches the header through a
// line only while it holds the controller's alternate function.
constexpr unsigned FSEL_OUTPUT = 1;
constexpr unsigned FSEL_ALT0 = 4;
unsigned function_of(unsigned line);
// A function the board's kernel gave the line as it came up (a bus driver's
// pins): in the waveform from now on, but no event of the program's run.
void preset_function(unsigned line, unsigned function);

}  // namespace hwsim

#endif
