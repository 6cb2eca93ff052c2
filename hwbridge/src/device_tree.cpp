// SPDX-License-Identifier: MIT
#include "device_tree.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace hwb {

namespace {

constexpr size_t CELL_BYTES = 4;
constexpr size_t MAX_CELLS = 2;                // wider addresses than 64 bits do not occur here
constexpr size_t RANGES_ROOM = 256;            // a few entries of at most 5 cells
constexpr uint32_t DEFAULT_ADDRESS_CELLS = 2;  // the device-tree default when a node has no #address-cells
constexpr uint32_t DEFAULT_SIZE_CELLS = 1;     // to assume when a node gives none
constexpr size_t STATUS_ROOM = 16;             // "okay", "disabled", "fail-..."

uint32_t cell_at(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// A number of `cells` big-endian cells.
uint64_t number_at(const unsigned char* p, uint32_t cells) {
  uint64_t value = 0;
  for (uint32_t i = 0; i < cells; ++i) value = value << 32 | cell_at(p + i * CELL_BYTES);
  return value;
}

uint32_t cell_count(const char* tree, const char* name, uint32_t fallback) {
  unsigned char cell[CELL_BYTES];
  return read_property(tree, name, cell, sizeof cell) == CELL_BYTES ? cell_at(cell) : fallback;
}

}  // namespace

long read_property(const char* tree, const char* name, unsigned char* buf, size_t size) {
  char path[512];
  if (tree[0] == '\0') return NO_PROPERTY;  // no tree at all
  if (std::snprintf(path, sizeof path, "%s/%s", tree, name) >= static_cast<int>(sizeof path)) return NO_PROPERTY;
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return NO_PROPERTY;
  size_t n = std::fread(buf, 1, size, f);
  bool whole = n < size || std::fgetc(f) == EOF;
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  return whole && !failed ? static_cast<long>(n) : UNREADABLE_PROPERTY;
}

bool node_enabled(const char* tree, const char* node) {
  char path[512];
  if (tree[0] == '\0') return false;
  if (std::snprintf(path, sizeof path, "%s/%s", tree, node) >= static_cast<int>(sizeof path)) return false;
  if (access(path, F_OK) != 0) return false;
  char status[STATUS_ROOM];
  std::snprintf(path, sizeof path, "%s/status", node);
  long length = read_property(tree, path, reinterpret_cast<unsigned char*>(status), sizeof status - 1);
  if (length == NO_PROPERTY) return true;
  if (length < 0) return false;
  status[length] = '\0';  // the property's own NUL ends it before, where it has one
  return std::strcmp(status, "okay") == 0 || std::strcmp(status, "ok") == 0;
}

bool alias_node(const char* tree, const char* alias, char* node, size_t size) {
  char name[64];
  unsigned char value[256];
  if (std::snprintf(name, sizeof name, "aliases/%s", alias) >= static_cast<int>(sizeof name)) return false;
  long length = read_property(tree, name, value, sizeof value - 1);
  if (length < 2 || value[0] != '/') return false;
  value[length] = '\0';  // the property's own NUL ends it before, where it has one
  const char* path = reinterpret_cast<const char*>(value) + 1;
  int written = std::snprintf(node, size, "%s", path);
  return written > 0 && written < static_cast<int>(size);  // the root itself is no node
}

// Each entry of soc/ranges is a child (bus) address in the soc node's own
// address cells, the parent (physical) address in the root's, and a size in
// the soc node's size cells.
bool peripheral_base_from(const char* tree, uint64_t* base) {
  uint32_t child = cell_count(tree, "soc/#address-cells", DEFAULT_ADDRESS_CELLS);
  uint32_t parent = cell_count(tree, "#address-cells", DEFAULT_ADDRESS_CELLS);
  uint32_t size = cell_count(tree, "soc/#size-cells", DEFAULT_SIZE_CELLS);
  if (child == 0 || child > MAX_CELLS || parent == 0 || parent > MAX_CELLS || size > MAX_CELLS) return false;
  unsigned char ranges[RANGES_ROOM];
  long length = read_property(tree, "soc/ranges", ranges, sizeof ranges);
  size_t entry = (child + parent + size) * CELL_BYTES;
  for (size_t at = 0; length > 0 && at + entry <= static_cast<size_t>(length); at += entry) {
    uint64_t bus = number_at(ranges + at, child);
    uint64_t bytes = number_at(ranges + at + (child + parent) * CELL_BYTES, size);
    if (PERIPHERAL_BUS_BASE < bus || PERIPHERAL_BUS_BASE - bus >= bytes) continue;
    *base = number_at(ranges + at + child * CELL_BYTES, parent) + (PERIPHERAL_BUS_BASE - bus);
    return true;
  }
  return false;
}

}  // namespace hwb
