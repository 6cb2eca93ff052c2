// SPDX-License-Identifier: MIT
#include "device_tree_dir.h"

#include <filesystem>
#include <fstream>

#include "trace_file.h"
#include "tree_cells.h"

namespace hwbtest {

std::string make_device_tree(const std::string& name, const TreeFiles& files) {
  std::string tree = temp_path(name);
  std::filesystem::create_directories(tree + "/soc");
  if (!files.compatible.empty()) {
    std::ofstream compatible(tree + "/compatible");
    for (const std::string& name : files.compatible) compatible << name << '\0';
  }
  if (files.root_cells != 0)
    std::ofstream(tree + "/#address-cells") << hwsim::tree_cells({static_cast<uint32_t>(files.root_cells)});
  std::ofstream(tree + "/soc/#address-cells") << hwsim::tree_cells({1});
  std::ofstream(tree + "/soc/#size-cells") << hwsim::tree_cells({1});
  if (!files.ranges.empty()) std::ofstream(tree + "/soc/ranges") << hwsim::tree_cells(files.ranges);
  return tree;
}

}  // namespace hwbtest
