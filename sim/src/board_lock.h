// SPDX-License-Identifier: MIT
// The one lock of the board model.
#ifndef HWSIM_BOARD_LOCK_H
#define HWSIM_BOARD_LOCK_H

#include <mutex>

namespace hwsim {

// Held around every register access and every change of the board's state
// from outside the bus (tests, peers).
std::recursive_mutex& board_lock();

}  // namespace hwsim

#endif
