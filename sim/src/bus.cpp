// SPDX-License-Identifier: MIT
// The register bus: routes every register access of the library to the block
// that the accessed address maps. It learns where the library mapped a block
// from the mapping itself: the offset of the memory file that an address
// falls in, as /proc/self/maps shows it.
#include "hwsim/bus.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <vector>

#include "block.h"
#include "board_kind.h"
#include "board_lock.h"
#include "observers.h"

namespace hwsim {

namespace {

struct MappedPage {
  uintptr_t va;
  Block* block;  // null: a page of the memory file that no block models
};

struct Routes {
  bool mem_known = false;
  dev_t mem_dev = 0;
  ino_t mem_ino = 0;
  std::map<uint32_t, Block*> blocks;
  std::vector<MappedPage> pages;
};

std::atomic<AccessObserver> access_observer{nullptr};

void observe(uintptr_t va, bool write, uint32_t value) {
  AccessObserver observer = access_observer.load(std::memory_order_relaxed);
  if (observer != nullptr) observer(va, write, value);
}

Routes& routes() {
  static Routes* r = new Routes;  // never destroyed: peers may still run at exit
  return *r;
}

// Finds the memory-file page behind `va`, caching what it finds. The library
// maps each block once and never moves it, so a page, once found, stays.
const MappedPage* page_of(Routes& r, uintptr_t va) {
  uintptr_t page = va & ~static_cast<uintptr_t>(PAGE_SIZE - 1);
  for (const MappedPage& p : r.pages) {
    if (p.va == page) return &p;
  }
  if (!r.mem_known) return nullptr;
  std::FILE* maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr) return nullptr;
  char line[512];
  const MappedPage* found = nullptr;
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long long start = 0, end = 0, offset = 0, inode = 0;
    unsigned dev_major = 0, dev_minor = 0;
    if (std::sscanf(line, "%llx-%llx %*s %llx %x:%x %llu", &start, &end, &offset, &dev_major, &dev_minor, &inode) !=
            6 ||
        page < start || page >= end) {
      continue;
    }
    if (inode == r.mem_ino && makedev(dev_major, dev_minor) == r.mem_dev) {
      auto phys = static_cast<uint32_t>(offset + (page - start));
      auto block = r.blocks.find(phys);
      r.pages.push_back(MappedPage{page, block == r.blocks.end() ? nullptr : block->second});
      found = &r.pages.back();
    }
    break;
  }
  std::fclose(maps);
  return found;
}

}  // namespace

uint64_t memory_file_size() { return uint64_t{peripheral_base()} + BSC1_OFFSET + PAGE_SIZE; }

std::recursive_mutex& board_lock() {
  static auto* lock = new std::recursive_mutex;  // never destroyed: peers may still run at exit
  return *lock;
}

void register_block(uint32_t phys_base, Block* block) {
  std::lock_guard<std::recursive_mutex> guard(board_lock());
  routes().blocks[phys_base] = block;
}

void route_memory_file(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return;
  std::lock_guard<std::recursive_mutex> guard(board_lock());
  Routes& r = routes();
  r.mem_known = true;
  r.mem_dev = st.st_dev;
  r.mem_ino = st.st_ino;
}

void observe_accesses(AccessObserver observer) { access_observer.store(observer); }

namespace {

// The block at `phys` and the word its access goes to: the block's own
// storage, else `scratch`.
Block* driver_block(uint32_t phys, uint32_t& scratch, volatile uint32_t*& cell) {
  Routes& r = routes();
  auto found = r.blocks.find(phys & ~(PAGE_SIZE - 1));
  if (found == r.blocks.end()) return nullptr;
  cell = found->second->storage(phys % PAGE_SIZE);
  if (cell == nullptr) cell = &scratch;
  return found->second;
}

}  // namespace

uint32_t driver_load(uint32_t phys) {
  std::lock_guard<std::recursive_mutex> guard(board_lock());
  uint32_t scratch = 0;
  volatile uint32_t* cell = nullptr;
  Block* block = driver_block(phys, scratch, cell);
  return block != nullptr ? block->read(phys % PAGE_SIZE, cell) : 0;
}

void driver_store(uint32_t phys, uint32_t value) {
  std::lock_guard<std::recursive_mutex> guard(board_lock());
  uint32_t scratch = 0;
  volatile uint32_t* cell = nullptr;
  if (Block* block = driver_block(phys, scratch, cell)) block->write(phys % PAGE_SIZE, value, cell);
}

uint32_t bus_load(volatile unsigned int* reg) {
  std::lock_guard<std::recursive_mutex> guard(board_lock());
  auto va = reinterpret_cast<uintptr_t>(reg);
  const MappedPage* p = page_of(routes(), va);
  uint32_t value = p != nullptr && p->block != nullptr ? p->block->read(va % PAGE_SIZE, reg) : *reg;
  observe(va, false, value);
  return value;
}

void bus_store(volatile unsigned int* reg, uint32_t word) {
  std::lock_guard<std::recursive_mutex> guard(board_lock());
  auto va = reinterpret_cast<uintptr_t>(reg);
  const MappedPage* p = page_of(routes(), va);
  if (p != nullptr && p->block != nullptr) {
    p->block->write(va % PAGE_SIZE, word, reg);
  } else {
    *reg = word;
  }
  observe(va, true, word);
}

}  // namespace hwsim
