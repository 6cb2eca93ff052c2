// SPDX-License-Identifier: MIT
// The kernel path's nodes by name, and what is said when one cannot be
// opened.
#ifndef HWBRIDGE_KERNEL_NODE_PATH_H
#define HWBRIDGE_KERNEL_NODE_PATH_H

#include <cstddef>

namespace hwb {

// "/dev/<name>" (the board's node directory on the virtual board).
void kernel_node_path(const char* name, char* path, size_t size);

// "<who>: <path>: <error> — <what to do>" on standard error: a refusal of
// rights names the group that owns the node, a missing node the config.txt
// setting that loads its driver.
void say_node_failed(const char* who, const char* path, int error, const char* group, const char* setting);

}  // namespace hwb

#endif
