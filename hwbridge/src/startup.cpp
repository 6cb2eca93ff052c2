// The library's start-up: the constructors of Serial, Wire and SPI, and the
// objects themselves. They are defined here, together and in this order,
// because static initialisation constructs the objects of one file in the
// order of their definitions and those of different files in no order at all:
// the first reads the revision, the second maps GPIO and BSC1 and takes the
// start time, the third maps SPI0 through the descriptor the GPIO mapping
// opened.
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board_internal.h"
#include "device_paths.h"
#include "hwbridge.h"
#include "registers.h"
#include "soc.h"

using namespace hwb;

namespace {

// SPI0 is mapped over the first whole page of a heap block of this size.
constexpr size_t SPI0_HEAP_BLOCK = 2 * BLOCK_SIZE - 1;

}  // namespace

// Its initialiser is no constant expression, so it may run as dynamic
// initialisation; defined here, it still runs before SPI's constructor maps
// the block over it.
volatile unsigned int* spi0 = static_cast<volatile unsigned int*>(MAP_FAILED);

SerialPi::SerialPi() {
  keep_board_rev();
  // The header's UART: serial0 where the system names it (on a Pi 3, Pi 4 or
  // Zero W ttyAMA0 may be the Bluetooth's), else ttyAMA0.
  portName = access(serial_alias_path(), F_OK) == 0 ? serial_alias_path() : serial_device_path();
  timeoutUs = 1000;
}

WirePi::WirePi() {
  keep_board_rev();
  if (map_peripheral(&gpio) == -1) {
    std::puts("Failed to map the physical GPIO registers into the virtual memory space.");
  }
  byteWaitUs = 0;
  devMemFd = open(mem_device_path(), O_RDWR | O_SYNC | O_CLOEXEC);
  if (devMemFd < 0) {
    std::fprintf(stderr, "bcm2835_init: Unable to open /dev/mem: %s\n", std::strerror(errno));
    std::exit(1);
  }
  void* bsc1 = mapmem("bsc1", BLOCK_SIZE, devMemFd, peripheral_base() + BSC1_OFFSET);
  if (bsc1 == MAP_FAILED) std::exit(1);
  bcm2835_bsc1 = static_cast<volatile unsigned int*>(bsc1);
  gettimeofday(&start_program, nullptr);
}

SPIPi::SPIPi() {
  keep_board_rev();
  void* spi0Mem = std::malloc(SPI0_HEAP_BLOCK);  // held for the life of the program
  if (spi0Mem == nullptr) {
    std::fprintf(stderr, "bcm2835_init: spi0Mem malloc failed: %s\n", std::strerror(errno));
    std::exit(1);
  }
  uintptr_t page = (reinterpret_cast<uintptr_t>(spi0Mem) + BLOCK_SIZE - 1) & ~uintptr_t{BLOCK_SIZE - 1};
  void* map = mmap(reinterpret_cast<void*>(page), BLOCK_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED,
                   gpio.memFd, peripheral_base() + SPI0_OFFSET);
  spi0 = static_cast<volatile unsigned int*>(map);
  // Compared with MAP_FAILED itself: on 32-bit ARM a good mapping can lie at or
  // above 0x80000000, which reads as negative.
  if (map == MAP_FAILED) {
    std::fprintf(stderr, "bcm2835_init: mmap failed (spi0): %s\n", std::strerror(errno));
    std::exit(1);
  }
}

SerialPi Serial;
WirePi Wire;
SPIPi SPI;
