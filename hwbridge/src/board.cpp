// Board access core: the register records and primitives, the mapping of the
// register blocks, the board revision and pin table, and the library's
// start-up. Serial, Wire and SPI are defined here, in this order, so that
// static initialisation constructs them in this order: the first reads the
// revision, the second maps GPIO and BSC1 and takes the start time, the third
// maps SPI0 through the descriptor the GPIO mapping opened.
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board_internal.h"
#include "device_paths.h"
#include "hwbridge.h"
#include "mmio.h"
#include "registers.h"

using namespace hwb;

bcm2835_peripheral gpio = {GPIO_BASE, 0, nullptr, nullptr};
bcm2835_peripheral bsc_rev1 = {BSC0_BASE, 0, nullptr, nullptr};
bcm2835_peripheral bsc_rev2 = {BSC1_BASE, 0, nullptr, nullptr};
bcm2835_peripheral bsc0 = {0, 0, nullptr, nullptr};
volatile unsigned int* bcm2835_bsc1 = nullptr;
volatile unsigned int* spi0 = static_cast<volatile unsigned int*>(MAP_FAILED);

namespace {

int REV = 0;            // board revision: 0 until the first constructor asks
void* spi0Mem = nullptr;  // heap block whose first whole page holds SPI0

constexpr size_t SPI0_HEAP_BLOCK = 2 * BLOCK_SIZE - 1;

}  // namespace

// ---------------------------------------------------------------------------
// Register primitives

uint32_t bcm2835_peri_read(volatile unsigned int* reg) {
  mmio_load(reg);
  return mmio_load(reg);
}

uint32_t bcm2835_peri_read_nb(volatile unsigned int* reg) { return mmio_load(reg); }

void bcm2835_peri_write(volatile unsigned int* reg, unsigned int word) {
  mmio_store(reg, word);
  mmio_store(reg, word);
}

void bcm2835_peri_write_nb(volatile unsigned int* reg, unsigned int word) { mmio_store(reg, word); }

void bcm2835_peri_set_bits(volatile unsigned int* reg, unsigned int bits, unsigned int mask) {
  uint32_t word = bcm2835_peri_read(reg);
  bcm2835_peri_write(reg, (word & ~mask) | (bits & mask));
}

void bcm2835_gpio_fsel(unsigned char pin, unsigned char mode) {
  if (!gpio_mapped()) return;
  volatile unsigned int* reg = static_cast<volatile unsigned int*>(gpio.map) + gpfsel_index(pin);
  uint8_t shift = gpfsel_shift(pin);
  bcm2835_peri_set_bits(reg, static_cast<uint32_t>(mode) << shift, GPIO_FSEL_MASK << shift);
}

// ---------------------------------------------------------------------------
// Mapping

void* mapmem(const char* name, unsigned int size, int descriptor, long physAddress) {
  void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, physAddress);
  if (map == MAP_FAILED) std::fprintf(stderr, "bcm2835_init: %s mmap failed: %s\n", name, std::strerror(errno));
  return map;
}

int WirePi::map_peripheral(bcm2835_peripheral* block) {
  block->memFd = open(mem_device_path(), O_RDWR | O_SYNC);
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

// ---------------------------------------------------------------------------
// Board revision and pin numbering

int getBoardRev() {
  if (REV != 0) return REV;

  std::FILE* cpuinfo = std::fopen(cpuinfo_path(), "r");
  if (cpuinfo == nullptr) {
    std::fputs("Unable to open /proc/cpuinfo. Cannot determine board reivision.\n", stderr);
    std::exit(1);
  }
  // At the end of the file without a match, fgets leaves the last line read.
  char line[120] = "";
  while (std::fgets(line, sizeof line, cpuinfo) != nullptr && std::strncmp(line, "Revision", 8) != 0) {
  }
  std::fclose(cpuinfo);

  const char* code = line;
  while (*code != '\0' && (*code < '0' || *code > '9')) ++code;
  if (*code == '\0') {
    std::fputs("Unable to determine board revision from /proc/cpuinfo\n", stderr);
    std::fprintf(stderr, "  (Info not found in: %s\n", line);
    std::exit(1);
  }

  // The character two places before the end: with the line end "\n", the
  // last character of the revision code. A lone digit has none; it counts as
  // any other character would.
  size_t length = std::strlen(code);
  char last = length >= 2 ? code[length - 2] : '\0';
  if (last == '2' || last == '3') {
    bsc0 = bsc_rev1;
    return 1;
  }
  bsc0 = bsc_rev2;
  return 2;
}

int raspberryPinNumber(int pin) {
  switch (pin) {
    case 2: return 18;
    case 3: return 23;
    case 4: return 24;
    case 5: return 25;
    case 6: return 4;
    case 7: return 17;
    case 8: return REV == 1 ? 21 : 27;
    case 9: return 22;
    case 10: return 8;
    case 11: return 10;
    case 12: return 9;
    case 13: return 11;
    default: return NO_GPIO_LINE;
  }
}

// ---------------------------------------------------------------------------
// Start-up

SerialPi::SerialPi() {
  REV = getBoardRev();
  portName = serial_device_path();
  timeoutUs = 1000;
}

WirePi::WirePi() {
  REV = getBoardRev();
  if (map_peripheral(&gpio) == -1) {
    std::puts("Failed to map the physical GPIO registers into the virtual memory space.");
  }
  byteWaitUs = 0;
  devMemFd = open(mem_device_path(), O_RDWR | O_SYNC);
  if (devMemFd < 0) {
    std::fprintf(stderr, "bcm2835_init: Unable to open /dev/mem: %s\n", std::strerror(errno));
    std::exit(1);
  }
  void* bsc1 = mapmem("bsc1", BLOCK_SIZE, devMemFd, BSC1_BASE);
  if (bsc1 == MAP_FAILED) std::exit(1);
  bcm2835_bsc1 = static_cast<volatile unsigned int*>(bsc1);
  gettimeofday(&start_program, nullptr);
}

SPIPi::SPIPi() {
  REV = getBoardRev();
  spi0Mem = std::malloc(SPI0_HEAP_BLOCK);
  if (spi0Mem == nullptr) {
    std::fprintf(stderr, "bcm2835_init: spi0Mem malloc failed: %s\n", std::strerror(errno));
    std::exit(1);
  }
  uintptr_t page = (reinterpret_cast<uintptr_t>(spi0Mem) + BLOCK_SIZE - 1) & ~uintptr_t{BLOCK_SIZE - 1};
  void* map = mmap(reinterpret_cast<void*>(page), BLOCK_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED,
                   gpio.memFd, SPI0_BASE);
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
