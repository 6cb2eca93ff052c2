// SPDX-License-Identifier: MIT
// The peripheral base read from a device tree's soc/ranges, with the cell
// counts the tree gives, on trees laid out as the kernel shows them.
#include "device_tree.h"

#include <arpa/inet.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "trace_file.h"

namespace {

// Big-endian, as a flattened tree stores its cells.
std::string cells(const std::vector<uint32_t>& values) {
  std::string bytes;
  for (uint32_t v : values) {
    uint32_t cell = htonl(v);
    bytes.append(reinterpret_cast<const char*>(&cell), sizeof cell);
  }
  return bytes;
}

struct TreeCase {
  const char* name;
  int root_cells;  // 0: no #address-cells file (the device-tree default: 2)
  std::vector<uint32_t> ranges;
  bool found;
  uint32_t base;
  friend void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }
};

class PeripheralBase : public testing::TestWithParam<TreeCase> {};

TEST_P(PeripheralBase, IsTheParentAddressOfTheBusBase) {
  const TreeCase& c = GetParam();
  std::string tree = hwbtest::temp_path(c.name);
  std::filesystem::create_directories(tree + "/soc");
  if (c.root_cells != 0) std::ofstream(tree + "/#address-cells") << cells({static_cast<uint32_t>(c.root_cells)});
  std::ofstream(tree + "/soc/#address-cells") << cells({1});
  std::ofstream(tree + "/soc/#size-cells") << cells({1});
  if (!c.ranges.empty()) std::ofstream(tree + "/soc/ranges") << cells(c.ranges);
  uint32_t base = 0;
  EXPECT_EQ(hwb::peripheral_base_from(tree.c_str(), &base), c.found);
  EXPECT_EQ(base, c.base);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Trees, PeripheralBase,
    testing::Values(
        TreeCase{"Bcm2835", 1, {0x7E000000, 0x20000000, 0x02000000}, true, 0x20000000},
        TreeCase{"Bcm2837", 1, {0x7E000000, 0x3F000000, 0x01000000, 0x40000000, 0x40000000, 0x1000}, true, 0x3F000000},
        TreeCase{"Bcm2711TwoCellParent", 2, {0x7E000000, 0, 0xFE000000, 0x01800000, 0x7C000000, 0, 0xFC000000, 0x02000000}, true, 0xFE000000},
        TreeCase{"NotTheFirstEntry", 2, {0x7C000000, 0, 0xFC000000, 0x02000000, 0x7E000000, 0, 0xFE000000, 0x01800000}, true, 0xFE000000},
        TreeCase{"RootCellsByDefault", 0, {0x7E000000, 0, 0xFE000000, 0x01800000}, true, 0xFE000000},
        // The BCM2711 in its high-peripheral mode: past what a record holds.
        TreeCase{"AboveFourGiB", 2, {0x7E000000, 0x4, 0x7E000000, 0x01800000}, false, 0},
        // The BCM2712's tree has no 0x7E000000 entry.
        TreeCase{"NoBusBaseEntry", 2, {0x7C000000, 0x10, 0x7C000000, 0x04000000}, false, 0},
        TreeCase{"NoRanges", 1, {}, false, 0},
        TreeCase{"CutEntry", 1, {0x7E000000, 0x3F000000}, false, 0}),
    [](const testing::TestParamInfo<TreeCase>& info) { return info.param.name; });
// clang-format on

}  // namespace
