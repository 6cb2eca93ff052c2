// SPDX-License-Identifier: MIT
// Register access on the real board: one plain volatile 32-bit access each.
#ifndef HWBRIDGE_MMIO_H
#define HWBRIDGE_MMIO_H

#include <atomic>
#include <cstdint>

namespace hwb {

inline uint32_t mmio_load(volatile unsigned int* reg) { return *reg; }
inline void mmio_store(volatile unsigned int* reg, uint32_t word) { *reg = word; }

// The BCM2835's bus may return reads from two peripherals out of order, so
// its data sheet asks for a memory barrier before the first write to a
// peripheral and after the last read from one: a data memory barrier.
inline void mmio_barrier() {
#if defined(__aarch64__) || (defined(__arm__) && __ARM_ARCH >= 7)
  __asm__ __volatile__("dmb sy" ::: "memory");
#elif defined(__arm__)
  // ARMv6 (the BCM2835's ARM1176) has no dmb; CP15 c7, c10, 5 is its barrier.
  __asm__ __volatile__("mcr p15, 0, %0, c7, c10, 5" : : "r"(0) : "memory");
#else
  // Built for another machine (the host's checks): no such bus behind it.
  std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
}
// The virtual board traces what a transfer did other than asked; a real
// board has no trace.
inline void bus_note(const char*) {}

}  // namespace hwb

#endif
