// Register access on the real board: one plain volatile 32-bit access each.
#ifndef HWBRIDGE_MMIO_H
#define HWBRIDGE_MMIO_H

#include <cstdint>

namespace hwb {

inline uint32_t mmio_load(volatile unsigned int* reg) { return *reg; }
inline void mmio_store(volatile unsigned int* reg, uint32_t word) { *reg = word; }
// The virtual board traces what a transfer did other than asked; a real
// board has no trace.
inline void bus_note(const char*) {}

}  // namespace hwb

#endif
