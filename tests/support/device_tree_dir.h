// SPDX-License-Identifier: MIT
// A device tree laid out as /proc/device-tree shows it, one file per
// property, in a directory of the test's own.
#ifndef HWBTEST_DEVICE_TREE_DIR_H
#define HWBTEST_DEVICE_TREE_DIR_H

#include <cstdint>
#include <string>
#include <vector>

namespace hwbtest {

struct TreeFiles {
  std::vector<std::string> compatible;  // its names; none: no such file
  int root_cells;                       // the root's #address-cells; 0: no such file (the default, 2)
  std::vector<uint32_t> ranges;         // soc/ranges' cells; empty: no such file
};

// The tree's directory, named after `name`; soc's address and size cells are 1 each.
std::string make_device_tree(const std::string& name, const TreeFiles& files);

}  // namespace hwbtest

#endif
