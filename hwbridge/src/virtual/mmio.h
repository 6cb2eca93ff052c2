// SPDX-License-Identifier: MIT
// Register access on the virtual board: every load and store goes to the
// board model, which gives the register its hardware meaning.
#ifndef HWBRIDGE_MMIO_H
#define HWBRIDGE_MMIO_H

#include <atomic>
#include <cstdint>

#include "hwsim/bus.h"

namespace hwb {

inline uint32_t mmio_load(volatile unsigned int* reg) { return hwsim::bus_load(reg); }
inline void mmio_store(volatile unsigned int* reg, uint32_t word) { hwsim::bus_store(reg, word); }
// The board model runs its accesses in order under its lock: keeping the
// compiler from moving accesses across is all a barrier has to do here.
inline void mmio_barrier() { std::atomic_signal_fence(std::memory_order_seq_cst); }
// Something a transfer did other than asked, for the board's trace.
inline void bus_note(const char* event) { hwsim::bus_note(event); }

}  // namespace hwb

#endif
