// SPDX-License-Identifier: MIT
#include "device_tree_dir.h"

#include <filesystem>
#include <fstream>

#include "trace_file.h"

namespace hwbtest {

namespace {

// Big-endian, as a flattened tree stores its cells.
std::string cells(const std::vector<uint32_t>& values) {
  std::string bytes;
  for (uint32_t v : values) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((v >> shift) & 0xFF);
  }
  return bytes;
}

}  // namespace

std::string make_device_tree(const std::string& name, const TreeFiles& files) {
  std::string tree = temp_path(name);
  std::filesystem::create_directories(tree + "/soc");
  if (!files.compatible.empty()) {
    std::ofstream compatible(tree + "/compatible");
    for (const std::string& name : files.compatible) compatible << name << '\0';
  }
  if (files.root_cells != 0)
    std::ofstream(tree + "/#address-cells") << cells({static_cast<uint32_t>(files.root_cells)});
  std::ofstream(tree + "/soc/#address-cells") << cells({1});
  std::ofstream(tree + "/soc/#size-cells") << cells({1});
  if (!files.ranges.empty()) std::ofstream(tree + "/soc/ranges") << cells(files.ranges);
  return tree;
}

}  // namespace hwbtest
