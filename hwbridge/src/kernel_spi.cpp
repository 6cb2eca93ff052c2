// SPDX-License-Identifier: MIT
// The settings live here, as they live in CS and CLK on the register path;
// each node gets them (SPI_IOC_WR_MODE32) before the first exchange after a
// change.
#include "kernel_spi.h"

#include <errno.h>
#include <limits.h>
#include <linux/spi/spidev.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel_node_path.h"
#include "kernel_nodes.h"

namespace hwb {

namespace {

constexpr unsigned NODES = 2;  // spidev0.0 and 0.1: SPI0's CE0 and CE1
constexpr uint8_t BITS_PER_WORD = 8;

struct Node {
  int fd;
  uint32_t applied;  // the mode the node has; unknown until set
  bool set;
};
Node nodes[NODES] = {{-1, 0, false}, {-1, 0, false}};

unsigned mode = 0;
unsigned chip_select = 0;
bool active_high[NODES] = {};
bool lsb_first = false;
uint32_t speed_hz = 0;

// Each said once a process.
bool lsb_refused = false;
bool mode_refused = false;
bool no_node_said = false;
bool transfer_failed = false;

int open_node(unsigned cs) {
  Node& n = nodes[cs];
  if (n.fd >= 0) return n.fd;
  char name[16];
  std::snprintf(name, sizeof name, "spidev0.%u", cs);
  char path[PATH_MAX];
  kernel_node_path(name, path, sizeof path);
  n.fd = node_open(path);
  if (n.fd < 0) {
    say_node_failed("SPI", path, errno, "spi", "dtparam=spi=on");
    std::exit(1);
  }
  return n.fd;
}

uint32_t wanted_mode(unsigned cs) {
  uint32_t m = (mode & 1 ? SPI_CPHA : 0) | (mode & 2 ? SPI_CPOL : 0) | (active_high[cs] ? SPI_CS_HIGH : 0);
  return lsb_first && !lsb_refused ? m | SPI_LSB_FIRST : m;
}

// A failure the caller asked nothing about: said the first time only.
void say_once(bool& said, const char* what, int error) {
  if (said) return;
  said = true;
  std::fprintf(stderr, "SPI: %s (%s)\n", what, std::strerror(error));
}

bool set_mode(int fd, uint32_t m) { return node_ioctl(fd, SPI_IOC_WR_MODE32, &m) == 0; }

// The node gets the settings asked. LSB first, which spi-bcm2835 refuses
// (it shifts MSB first only), is said and dropped.
void apply_mode(unsigned cs, int fd) {
  Node& n = nodes[cs];
  uint32_t m = wanted_mode(cs);
  if (n.set && n.applied == m) return;
  bool taken = set_mode(fd, m);
  if (!taken && (m & SPI_LSB_FIRST)) {
    say_once(lsb_refused, "the kernel's SPI driver refuses LSB first; bytes go out MSB first", errno);
    m &= ~SPI_LSB_FIRST;
    taken = set_mode(fd, m);
  }
  if (!taken) say_once(mode_refused, "the kernel's SPI driver refused the mode", errno);
  n.applied = m;
  n.set = true;
}

}  // namespace

void kernel_spi_begin() {
  mode = 0;
  chip_select = 0;
  for (bool& high : active_high) high = false;
  open_node(0);
}

void kernel_spi_speed(uint32_t hz) { speed_hz = hz; }
void kernel_spi_bit_order(bool lsb) { lsb_first = lsb; }
void kernel_spi_mode(unsigned m) { mode = m & 3; }
void kernel_spi_chip_select(unsigned cs) { chip_select = cs & 3; }

void kernel_spi_select_polarity(unsigned cs, bool high) {
  if (cs < NODES) active_high[cs] = high;
}

void kernel_spi_exchange(const char* tx, char* rx, unsigned count) {
  if (chip_select >= NODES) {
    if (!no_node_said) {
      no_node_said = true;
      std::fprintf(stderr, "SPI: chip select %u has no spidev node; nothing is sent\n", chip_select);
    }
    return;
  }
  int fd = open_node(chip_select);
  apply_mode(chip_select, fd);
  spi_ioc_transfer t{};
  t.tx_buf = reinterpret_cast<uintptr_t>(tx);
  t.rx_buf = reinterpret_cast<uintptr_t>(rx);
  t.len = count;
  t.speed_hz = speed_hz;
  t.bits_per_word = BITS_PER_WORD;
  if (node_ioctl(fd, SPI_IOC_MESSAGE(1), &t) < 0)
    say_once(transfer_failed, "the kernel's SPI driver refused a transfer", errno);
}

}  // namespace hwb
