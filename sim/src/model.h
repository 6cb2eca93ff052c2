// Internal interface of the board model: register blocks, the board clock and
// the wiring of the header.
#ifndef HWSIM_MODEL_H
#define HWSIM_MODEL_H

#include <cstdint>
#include <mutex>

namespace hwsim {

constexpr uint32_t PAGE_SIZE = 4096;
constexpr uint32_t GPIO_BASE = 0x20200000;
constexpr uint32_t SPI0_BASE = 0x20204000;
constexpr uint32_t BSC1_BASE = 0x20804000;
// The memory file must reach past the last block.
constexpr uint64_t MEMORY_FILE_SIZE = BSC1_BASE + PAGE_SIZE;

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
};

// Puts `block` at physical page `phys_base`. Called while the board comes up;
// the board owns nothing of the block.
void register_block(uint32_t phys_base, Block* block);

// Held around every register access and every change of the board's state
// from outside the bus (tests, peers).
std::recursive_mutex& board_lock();

// Microseconds since the board came up.
uint64_t now_us();

// The board's revision (1 or 2) as its cpuinfo gives it, and the BCM line
// behind a header pin (2 to 13), -1 for none.
int board_revision();
int header_line(int board_pin);

}  // namespace hwsim

#endif
