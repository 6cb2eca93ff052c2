// SPDX-License-Identifier: MIT
// Small text files of the kernel's (sysfs attributes, debugfs values).
#ifndef HWBRIDGE_KERNEL_ATTRIBUTE_H
#define HWBRIDGE_KERNEL_ATTRIBUTE_H

#include <cstddef>

namespace hwb {

// The file's first line, without its line end, in `text` (of `size` bytes);
// false when it cannot be opened or is empty.
bool read_attribute(const char* path, char* text, size_t size);

}  // namespace hwb

#endif
