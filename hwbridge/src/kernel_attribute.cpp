// SPDX-License-Identifier: MIT
#include "kernel_attribute.h"

#include <cstdio>
#include <cstring>

namespace hwb {

bool read_attribute(const char* path, char* text, size_t size) {
  std::FILE* f = std::fopen(path, "r");
  if (f == nullptr) return false;
  // Reads at most size - 1 characters, so a longer line is cut.
  bool got = std::fgets(text, static_cast<int>(size), f) != nullptr;
  std::fclose(f);
  // With no newline, strcspn stops at the terminator, which is merely rewritten.
  if (got) text[std::strcspn(text, "\n")] = '\0';
  return got;
}

}  // namespace hwb
