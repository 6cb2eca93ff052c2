// The log of register accesses that tests read.
#ifndef HWSIM_ACCESS_LOG_H
#define HWSIM_ACCESS_LOG_H

#include <cstdint>

namespace hwsim {

// One access through the bus: `value` is the word written or the word the
// read returned. Called with the board's lock held.
void log_access(uintptr_t va, bool write, uint32_t value);

}  // namespace hwsim

#endif
