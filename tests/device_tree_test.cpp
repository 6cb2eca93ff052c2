// SPDX-License-Identifier: MIT
// The peripheral base read from a device tree's soc/ranges, with the cell
// counts the tree gives, a node's status and an alias's node, on trees laid
// out as the kernel shows them.
#include "device_tree.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device_tree_dir.h"
#include "gtest/gtest.h"

namespace {

struct TreeCase {
  const char* name;
  int root_cells;  // 0: no #address-cells file (the device-tree default: 2)
  std::vector<uint32_t> ranges;
  bool found;
  uint64_t base;
  friend void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }
};

class PeripheralBase : public testing::TestWithParam<TreeCase> {};

TEST_P(PeripheralBase, IsTheParentAddressOfTheBusBase) {
  const TreeCase& c = GetParam();
  std::string tree = hwbtest::make_device_tree(c.name, {{}, c.root_cells, c.ranges});
  uint64_t base = 0;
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
        // Inside an entry's range, not at its start.
        TreeCase{"InsideARange", 1, {0x7C000000, 0xFC000000, 0x03800000}, true, 0xFE000000},
        TreeCase{"PastARangesEnd", 1, {0x7C000000, 0xFC000000, 0x02000000}, false, 0},
        // The BCM2711 in its high-peripheral mode (arm_peri_high): one range
        // from 0x7C000000, above 4 GiB; start-up refuses it.
        TreeCase{"HighPeripherals", 2, {0x7C000000, 0x4, 0x7C000000, 0x04000000, 0x40000000, 0x4, 0xC0000000, 0x00800000}, true, 0x47E000000},
        TreeCase{"AboveFourGiBAtItsStart", 2, {0x7E000000, 0x4, 0x7E000000, 0x01800000}, true, 0x47E000000},
        // The BCM2712's one range covers it too, far above 4 GiB (its
        // compatible is refused first).
        TreeCase{"Bcm2712", 2, {0x7C000000, 0x10, 0x7C000000, 0x04000000}, true, 0x107E000000},
        TreeCase{"NoEntryCoversIt", 1, {0x40000000, 0xFF800000, 0x00800000}, false, 0},
        TreeCase{"NoRanges", 1, {}, false, 0},
        TreeCase{"CutEntry", 1, {0x7E000000, 0x3F000000}, false, 0}),
    [](const testing::TestParamInfo<TreeCase>& info) { return info.param.name; });
// clang-format on

// A node's status: none is "okay", as the device-tree rules have it.
TEST(NodeEnabled, FollowsTheStatusProperty) {
  std::string tree = hwbtest::make_device_tree("status", {});
  struct Case {
    const char* node;
    const char* status;  // null: no status file
    bool enabled;
  };
  for (const Case& c : {Case{"none", nullptr, true}, Case{"okay", "okay", true}, Case{"ok", "ok", true},
                        Case{"disabled", "disabled", false}, Case{"failed", "fail-sss", false}}) {
    std::filesystem::create_directories(tree + "/soc/" + c.node);
    if (c.status != nullptr) std::ofstream(tree + "/soc/" + c.node + "/status") << c.status << '\0';
    EXPECT_EQ(hwb::node_enabled(tree.c_str(), (std::string("soc/") + c.node).c_str()), c.enabled) << c.node;
  }
  EXPECT_FALSE(hwb::node_enabled(tree.c_str(), "soc/absent"));
  EXPECT_FALSE(hwb::node_enabled("", "soc/none"));  // no tree at all
}

// An alias's value is a node's absolute path, NUL-ended as the kernel shows
// it; what is no such path, or does not fit, names nothing.
TEST(AliasNode, IsTheNamedPathBelowTheRoot) {
  std::string tree = hwbtest::make_device_tree("aliases", {});
  std::filesystem::create_directories(tree + "/aliases");
  struct Case {
    const char* alias;
    std::string value;  // empty: no such alias
    size_t room;
    const char* node;  // null: none
  };
  const std::string rp1 = "/axi/pcie@120000/rp1/serial@30000";
  for (const Case& c : {Case{"uart0", rp1 + '\0', 64, "axi/pcie@120000/rp1/serial@30000"},
                        Case{"unended", rp1, 64, "axi/pcie@120000/rp1/serial@30000"},
                        Case{"relative", "soc/serial@7d001000" + std::string(1, '\0'), 64, nullptr},
                        Case{"root", "/" + std::string(1, '\0'), 64, nullptr},
                        Case{"cramped", rp1 + '\0', rp1.size() - 1, nullptr}, Case{"absent", "", 64, nullptr}}) {
    if (!c.value.empty()) std::ofstream(tree + "/aliases/" + c.alias) << c.value;
    std::vector<char> node(c.room, 'x');
    bool found = hwb::alias_node(tree.c_str(), c.alias, node.data(), node.size());
    EXPECT_EQ(found, c.node != nullptr) << c.alias;
    if (found && c.node != nullptr) {
      EXPECT_STREQ(node.data(), c.node) << c.alias;
    }
  }
}

}  // namespace
