// SPDX-License-Identifier: MIT
// Register blocks: where they sit in the physical address space (offsets of
// the memory file) and how the bus reaches them.
#ifndef HWSIM_BLOCK_H
#define HWSIM_BLOCK_H

#include <cstdint>
#include <string>

namespace hwsim {

constexpr uint32_t PAGE_SIZE = 4096;
constexpr unsigned GPIO_LINES = 54;
// Blocks at offsets from the SoC's peripheral base (board_kind.h).
constexpr uint32_t GPIO_OFFSET = 0x200000;
constexpr uint32_t SPI0_OFFSET = 0x204000;
constexpr uint32_t BSC1_OFFSET = 0x804000;
constexpr uint32_t CM_OFFSET = 0x101000;  // clock manager
constexpr uint32_t PWM_OFFSET = 0x20C000;
// The memory file must reach past the last block.
uint64_t memory_file_size();

// One 4096-byte register block. `cell` is the accessed word inside a mapping
// of the memory file: the block's plain storage, shared by every mapping of
// that page. Offsets the block does not model act as plain memory.
class Block {
 public:
  virtual ~Block() = default;
  virtual uint32_t read(uint32_t offset, volatile uint32_t* cell) {
    (void)offset;
    return *cell;
  }
  virtual void write(uint32_t offset, uint32_t value, volatile uint32_t* cell) {
    (void)offset;
    *cell = value;
  }
  // The block's own word at `offset` when it keeps state in its storage even
  // without the library's mapping; null when it keeps none there.
  virtual volatile uint32_t* storage(uint32_t offset) {
    (void)offset;
    return nullptr;
  }
};

// Puts `block` at physical page `phys_base`. Called while the board comes up;
// the bus owns nothing of the block.
void register_block(uint32_t phys_base, Block* block);

// Names the memory file: only addresses inside a mapping of it reach a block.
void route_memory_file(const std::string& path);

// The kernel's drivers on the board reach a block as the library would, by
// physical address and without a mapping: the register's meaning, under the
// board's lock, seen by no access observer. A page without a block reads 0.
uint32_t driver_load(uint32_t phys);
void driver_store(uint32_t phys, uint32_t value);

}  // namespace hwsim

#endif
