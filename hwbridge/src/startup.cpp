// SPDX-License-Identifier: MIT
// The library's start-up: the constructors of Serial, Wire and SPI, and the
// objects themselves. The first hwb::Startup constructed, in whichever file's
// static initialisation runs first, runs the three constructors in this
// order: the first reads the revision, the second maps GPIO and BSC1 and
// takes the start time, the third maps SPI0 through the descriptor the GPIO
// mapping opened. The objects' own definitions construct nothing, so no
// constructor runs twice, and nothing is destroyed at exit. On the kernel
// path, chosen in the first, nothing is mapped: the second opens the GPIO
// character device in place of the blocks.
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "backend.h"
#include "board_internal.h"
#include "device_paths.h"
#include "hwbridge.h"
#include "kernel_gpio.h"
#include "registers.h"
#include "soc.h"

using namespace hwb;

namespace {

// SPI0 is mapped over the first whole page of a heap block of this size.
constexpr size_t SPI0_HEAP_BLOCK = 2 * BLOCK_SIZE - 1;

}  // namespace

// Start-up may run from another file's static initialisation, before this
// file's own: this must be constant data. Its initialiser is no constant
// expression in the language's terms, but GCC and clang, at every
// optimisation level, place it as data (the start-up tests with a global in
// another file would see SPI0 lost otherwise).
volatile unsigned int* spi0 = static_cast<volatile unsigned int*>(MAP_FAILED);

SerialPi::SerialPi() {
  choose_backend();
  // The header's UART: serial0 where the system names it (on a Pi 3, Pi 4 or
  // Zero W ttyAMA0 may be the Bluetooth's), else ttyAMA0. On a BCM2712 it is
  // ttyAMA0, the RP1's UART0, always: serial0 there names the debug
  // connector's UART (ttyAMA10), which no header pin carries.
  bool rp1 = board_soc().soc == Soc::BCM2712;
  portName = !rp1 && access(serial_alias_path(), F_OK) == 0 ? serial_alias_path() : serial_device_path();
  timeoutUs = 1000;
}

WirePi::WirePi() {
  keep_board_rev();
  if (kernel_path()) {
    devMemFd = -1;
    byteWaitUs = 0;
    open_gpio_chip();
    start_program = clock_reading();
    return;
  }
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
  // A GPIO block that could not be mapped (a kernel with strict /dev/mem
  // claims it and may leave BSC1 and SPI0 free) would leave every pin call
  // doing nothing: the program ends here instead. Only here, after the
  // steps above, so that a /dev/mem that cannot be opened at all still says
  // so first.
  if (!gpio_mapped()) std::exit(1);
  start_program = clock_reading();
}

SPIPi::SPIPi() {
  keep_board_rev();
  if (kernel_path()) return;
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

namespace hwb {

// Storage for an object that static initialisation leaves alone: zero, as
// any static storage starts, until start-up constructs the object in it.
template <typename T>
union Unconstructed {
  constexpr Unconstructed() : none() {}
  char none;
  T object;
};

}  // namespace hwb

// The objects are these storages under their own names.
extern "C" {
hwb::Unconstructed<SerialPi> hwb_serial_storage;
hwb::Unconstructed<WirePi> hwb_wire_storage;
hwb::Unconstructed<SPIPi> hwb_spi_storage;
}
extern SerialPi Serial __attribute__((alias("hwb_serial_storage")));
extern WirePi Wire __attribute__((alias("hwb_wire_storage")));
extern SPIPi SPI __attribute__((alias("hwb_spi_storage")));

namespace {

bool started = false;

}  // namespace

hwb::Startup::Startup() {
  if (started) return;
  started = true;
  new (&Serial) SerialPi;
  new (&Wire) WirePi;
  new (&SPI) SPIPi;
}
