// SPDX-License-Identifier: MIT
#include "kernel_i2c.h"

#include <errno.h>
#include <limits.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device_paths.h"
#include "hwbridge.h"
#include "kernel_node_path.h"
#include "kernel_nodes.h"

namespace hwb {

namespace {

constexpr const char* NODE = "i2c-1";

int bus = -1;
uint16_t address = 0;

void open_bus() {
  if (bus >= 0) return;
  char path[PATH_MAX];
  kernel_node_path(NODE, path, sizeof path);
  bus = node_open(path);
  if (bus < 0) {
    say_node_failed("Wire", path, errno, "i2c", "dtparam=i2c_arm=on");
    std::exit(1);
  }
}

// What i2c-bcm2835 gives for what the controller showed: ERR (no
// acknowledge, EREMOTEIO; ENXIO from other adapters) and a bus that never
// finished (ETIMEDOUT) or finished wrong (CLKT or a read cut short: EIO).
uint8_t reason_of(int error) {
  switch (error) {
    case EREMOTEIO:
    case ENXIO: return I2C_NACK;
    case ETIMEDOUT:
    case EIO: return I2C_CLOCK_TIMEOUT;
    default: return I2C_DATA_LEFT;
  }
}

uint8_t transfer(i2c_msg* messages, unsigned count) {
  open_bus();
  i2c_rdwr_ioctl_data data{messages, count};
  if (node_ioctl(bus, I2C_RDWR, &data) < 0) return reason_of(errno);
  return I2C_OK;
}

i2c_msg message(bool read, char* buf, unsigned len) {
  return i2c_msg{address, static_cast<__u16>(read ? I2C_M_RD : 0), static_cast<__u16>(len),
                 reinterpret_cast<__u8*>(buf)};
}

}  // namespace

void kernel_i2c_begin() { open_bus(); }

void kernel_i2c_set_clock(uint32_t hz) {
  static bool said = false;
  if (said) return;
  said = true;
  std::fprintf(stderr,
               "Wire.setClock: the kernel's I2C bus keeps the speed of dtparam=i2c_arm_baudrate in config.txt; %u Hz "
               "is not set\n",
               static_cast<unsigned>(hz));
}

void kernel_i2c_address(unsigned char to) { address = to & 0x7F; }

uint8_t kernel_i2c_write(const char* buf, unsigned len) {
  i2c_msg m = message(false, const_cast<char*>(buf), len);  // i2c-dev only reads a write's bytes
  return transfer(&m, 1);
}

uint8_t kernel_i2c_read(char* buf, unsigned len) {
  i2c_msg m = message(true, buf, len);
  return transfer(&m, 1);
}

uint8_t kernel_i2c_write_read(const char* wbuf, unsigned wlen, char* rbuf, unsigned rlen) {
  i2c_msg m[] = {message(false, const_cast<char*>(wbuf), wlen), message(true, rbuf, rlen)};
  return transfer(m, 2);
}

}  // namespace hwb
