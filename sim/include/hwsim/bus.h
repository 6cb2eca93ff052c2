// SPDX-License-Identifier: MIT
// The virtual board's register bus: every register load and store of the
// library lands here. Addresses inside a mapping of the board's memory file
// reach the register model of the block that the file offset names; any
// other address is plain memory.
#ifndef HWSIM_BUS_H
#define HWSIM_BUS_H

#include <cstdint>

namespace hwsim {

uint32_t bus_load(volatile unsigned int* reg);
void bus_store(volatile unsigned int* reg, uint32_t word);

// What the library says happened on a bus beyond its register accesses (a
// transfer it gave up on, say): a trace event of that kind, no fields but
// the time.
void bus_note(const char* event);

}  // namespace hwsim

#endif
