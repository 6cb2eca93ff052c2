// SPDX-License-Identifier: MIT
// The register block records and the access primitives every register load
// and store of the library goes through.
#include "registers.h"

#include "board_internal.h"
#include "hwbridge.h"
#include "mmio.h"

using namespace hwb;

// The BCM2835's addresses until start-up knows the board's base.
bcm2835_peripheral gpio = {BCM2835_PERI_BASE + GPIO_OFFSET, 0, nullptr, nullptr};
bcm2835_peripheral bsc_rev1 = {BCM2835_PERI_BASE + BSC0_OFFSET, 0, nullptr, nullptr};
bcm2835_peripheral bsc_rev2 = {BCM2835_PERI_BASE + BSC1_OFFSET, 0, nullptr, nullptr};
bcm2835_peripheral bsc0 = {0, 0, nullptr, nullptr};
volatile unsigned int* bcm2835_bsc1 = nullptr;

// The careful primitives are the ones the library passes from one block to
// another with, so they fence their accesses on both sides; the single-access
// ones serve FIFO and status loops on one block and stay bare.
uint32_t bcm2835_peri_read(volatile unsigned int* reg) {
  mmio_barrier();
  mmio_load(reg);
  uint32_t word = mmio_load(reg);
  mmio_barrier();
  return word;
}

uint32_t bcm2835_peri_read_nb(volatile unsigned int* reg) { return mmio_load(reg); }

void bcm2835_peri_write(volatile unsigned int* reg, unsigned int word) {
  mmio_barrier();
  mmio_store(reg, word);
  mmio_store(reg, word);
  mmio_barrier();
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
