// SPDX-License-Identifier: MIT
// Mapping register blocks of the memory device into the process.
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "device_paths.h"
#include "hwbridge.h"
#include "registers.h"

using namespace hwb;

// On 32-bit ARM a long holds the BCM2711's addresses (0xFE000000 and up) as
// negative numbers: they are read back as the unsigned addresses they are.
void* mapmem(const char* name, unsigned int size, int descriptor, long physAddress) {
  auto offset = static_cast<off_t>(static_cast<unsigned long>(physAddress));
  void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, offset);
  if (map == MAP_FAILED) std::fprintf(stderr, "bcm2835_init: %s mmap failed: %s\n", name, std::strerror(errno));
  return map;
}

int WirePi::map_peripheral(bcm2835_peripheral* block) {
  block->memFd = open(mem_device_path(), O_RDWR | O_SYNC | O_CLOEXEC);
  if (block->memFd < 0) {
    std::puts("Failed to open /dev/mem, try checking permissions.");
    return -1;
  }
  block->map = mmap(nullptr, BLOCK_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, block->memFd, block->physAddr);
  if (block->map == MAP_FAILED) {
    std::perror("mmap");
    return -1;
  }
  block->regs = static_cast<volatile unsigned int*>(block->map);
  return 0;
}

void WirePi::unmap_peripheral(bcm2835_peripheral* block) {
  munmap(block->map, BLOCK_SIZE);
  close(block->memFd);
}
