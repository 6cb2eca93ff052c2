// SPDX-License-Identifier: MIT
// Reading the kernel's description of the board: the device tree as
// /proc/device-tree shows it, one file per property. Depends on nothing else
// of the library, so that the emulated tier's GPIO sampler builds it too.
#ifndef HWBRIDGE_DEVICE_TREE_H
#define HWBRIDGE_DEVICE_TREE_H

#include <cstddef>
#include <cstdint>

namespace hwb {

// The bus address at which the SoC's peripherals start, as every data sheet
// of these SoCs gives its register addresses.
constexpr uint32_t PERIPHERAL_BUS_BASE = 0x7E000000;

// Reads property `name` (a path below `tree`) whole into `buf`: its size,
// NO_PROPERTY when it cannot be opened, UNREADABLE_PROPERTY when it does not
// fit or its read fails.
constexpr long NO_PROPERTY = -1;
constexpr long UNREADABLE_PROPERTY = -2;
long read_property(const char* tree, const char* name, unsigned char* buf, size_t size);

// Whether node `node` (a path below `tree`) is there and enabled: its
// status, where it has one, "okay" (or the older "ok").
bool node_enabled(const char* tree, const char* node);

// The node that alias `alias` (a property of /aliases) names, as a path
// below `tree` (its leading '/' dropped) in `node`; false when the tree has
// no such alias, or its value is no absolute path below the root that fits.
bool alias_node(const char* tree, const char* alias, char* node, size_t size);

// The physical address that soc/ranges maps the peripherals' bus address to,
// from the entry whose range covers it (at its start or inside it), read
// with the cell counts the tree gives for its nodes; false when no entry
// covers it.
bool peripheral_base_from(const char* tree, uint64_t* base);

}  // namespace hwb

#endif
