// SPDX-License-Identifier: MIT
// A program whose SPI0 heap block lies at 0x90000010, above 0x80000000: on a
// 32-bit board a good mapping there reads as a negative number. Linked with
// --wrap=malloc. Prints where SPI0 was mapped and the byte that the virtual
// board's loopback gives back through it.
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>

#include <cstdio>

#include "hwbridge.h"

extern "C" void* __real_malloc(size_t size);

namespace {

constexpr uintptr_t HIGH_AREA = 0x90000000;
constexpr size_t HIGH_AREA_SIZE = 3 * 4096;
constexpr size_t SPI0_HEAP_BLOCK = 8191;  // the only allocation of that size at start-up
constexpr uintptr_t BLOCK_OFFSET = 0x10;  // not on a page boundary: SPI0 goes to the next one

// The heap block's place, taken before start-up asks for it.
void* high_block() {
  void* area = mmap(reinterpret_cast<void*>(HIGH_AREA), HIGH_AREA_SIZE, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area != reinterpret_cast<void*>(HIGH_AREA)) {
    std::fprintf(stderr, "spi_child: no room at %#lx\n", static_cast<unsigned long>(HIGH_AREA));
    std::exit(3);
  }
  return static_cast<char*>(area) + BLOCK_OFFSET;
}

}  // namespace

extern "C" void* __wrap_malloc(size_t size) {
  static bool placed = false;
  if (size == SPI0_HEAP_BLOCK && !placed) {
    placed = true;
    return high_block();
  }
  return __real_malloc(size);
}

int main() {
  SPI.begin();
  unsigned echo = SPI.transfer(0xA5);
  std::printf("spi0=%#lx echo=%#x\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(spi0)), echo);
  SPI.end();
  return 0;
}
