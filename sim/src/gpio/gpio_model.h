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

void set_input_level(unsigned line, int level);
int level_of(unsigned line);
// The line's 3-bit function code; a controller reaches the header through a
// line only while it holds the controller's alternate function.
constexpr unsigned FSEL_ALT0 = 4;
unsigned function_of(unsigned line);

// The kernel's pin controller driver reaches the block's registers as the
// library does, without a mapping of its own: a load or store at a byte
// offset, with the register's meaning, under the board's lock.
uint32_t driver_load(uint32_t offset);
void driver_store(uint32_t offset, uint32_t value);

}  // namespace hwsim

#endif
