// SPDX-License-Identifier: MIT
// A property's cells as a flattened device tree stores them: 32-bit words,
// big-endian. The board's own tree files and the tests' trees are made with it.
#ifndef HWSIM_TREE_CELLS_H
#define HWSIM_TREE_CELLS_H

#include <cstdint>
#include <string>
#include <vector>

namespace hwsim {

inline std::string tree_cells(const std::vector<uint32_t>& values) {
  std::string bytes;
  for (uint32_t v : values) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((v >> shift) & 0xFF);
  }
  return bytes;
}

}  // namespace hwsim

#endif
