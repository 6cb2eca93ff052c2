// SPDX-License-Identifier: MIT
// I2C master on BSC1.
//
// Every write and read is one whole bus transaction that the controller runs
// by itself (start, address, data, stop); read_rs is the one combined
// transaction, a register write and a read joined by a repeated start.
// The mapping helpers live in mapping.cpp; Wire's constructor, which maps
// the block, with the rest of start-up in startup.cpp.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backend.h"
#include "board_internal.h"
#include "bus_report.h"
#include "core_clock.h"
#include "hwbridge.h"
#include "i2c_frames.h"
#include "kernel_driver.h"
#include "kernel_i2c.h"
#include "mmio.h"
#include "registers.h"

using namespace hwb;

namespace {

constexpr unsigned char SDA1_GPIO = 2;
constexpr unsigned char SCL1_GPIO = 3;

constexpr uint32_t C_START_WRITE = BSC_C_I2CEN | BSC_C_ST;
constexpr uint32_t C_START_READ = BSC_C_I2CEN | BSC_C_ST | BSC_C_READ;
constexpr uint32_t S_CLEAR_FLAGS = BSC_S_CLKT | BSC_S_ERR | BSC_S_DONE;

// One SCL period takes DIV cycles of the core clock; a byte with its
// acknowledge bit takes nine periods.
constexpr float US_PER_S = 1000000.0f;
constexpr float SCL_PERIODS_PER_BYTE = 9.0f;

// The largest even DIV; 0 would divide by 32768.
constexpr uint32_t BSC_SLOWEST_DIVIDER = 0xFFFE;

// read_rs drains the FIFO this many byte times after starting the read.
constexpr int RS_WAIT_BYTES = 3;

// wait_i2c_done: reads of S, and the sleep between two of them.
constexpr int DONE_TRIES = 50;
constexpr useconds_t DONE_POLL_US = 1000;

// A healthy controller ends every transfer with DONE, its own clock-stretch
// time-out included: the longest it goes without moving a byte is a full
// FIFO at the slowest clock plus that time-out, some 60 ms. A wait for DONE
// or TA that sees no byte move for a whole second is talking to a dead or
// absent controller (an emulator without BSC1, say) and gives up.
constexpr int64_t STALL_LIMIT_US = 1000000;
// The clock is read only once in this many polls, so that polling stays a
// tight run of register reads.
constexpr unsigned POLLS_PER_CLOCK_READ = 64;

volatile unsigned int* bsc(uint32_t offset) { return bcm2835_bsc1 + REG(offset); }

// read_rs found the register write over before it could start the read (the
// thread was preempted, say), so the controller sends the read after a stop.
// A device that keeps its register pointer across a stop still answers as
// asked; one that needs the repeated start does not.
BusReport lost_repeated_start(
    "i2c_rs_downgraded",
    "WirePi::read_rs: the register write ended before the read began; the read went out after a stop, not a "
    "repeated start\n");

// 64 bits: a 32-bit long overflows after some 36 minutes of uptime.
int64_t monotonic_us() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Watches one wait for the controller. Asked before each poll, so that the
// poll after the bound still has the last word.
class StallWatch {
 public:
  StallWatch() : since_(monotonic_us()) {}

  void moved() { moved_ = true; }

  bool expired() {
    if (++polls_ < POLLS_PER_CLOCK_READ) return false;
    polls_ = 0;
    int64_t now = monotonic_us();
    if (moved_) {
      moved_ = false;
      since_ = now;
      return false;
    }
    return now - since_ >= STALL_LIMIT_US;
  }

 private:
  int64_t since_;
  unsigned polls_ = 0;
  bool moved_ = false;
};

void start_frame() {
  bcm2835_peri_set_bits(bsc(BSC_C), BSC_C_CLEAR_1, BSC_C_CLEAR_1);
  bcm2835_peri_write_nb(bsc(BSC_S), S_CLEAR_FLAGS);
}

// The reason, from fresh reads of S, then DONE cleared. A transfer given up
// on never completed, so it never reports success. DLEN, where asked for,
// is read while DONE still stands: it then counts what was left to move.
uint8_t end_frame(unsigned remaining, bool stalled, unsigned* unsent = nullptr) {
  if (unsent != nullptr) *unsent = bcm2835_peri_read(bsc(BSC_DLEN)) & BSC_DLEN_MASK;
  uint8_t reason = I2C_OK;
  if (bcm2835_peri_read(bsc(BSC_S)) & BSC_S_ERR) {
    reason = I2C_NACK;
  } else if (stalled || (bcm2835_peri_read(bsc(BSC_S)) & BSC_S_CLKT)) {
    reason = I2C_CLOCK_TIMEOUT;
  } else if (remaining != 0) {
    reason = I2C_DATA_LEFT;
  }
  bcm2835_peri_write_nb(bsc(BSC_S), BSC_S_DONE);
  mmio_barrier();  // that was the transfer's last access to BSC1
  return reason;
}

// Polls until `arrived` finds its flag, calling `between` after each poll
// that misses it. False when the controller stalled first.
template <typename Arrived, typename Between>
bool wait_until(Arrived arrived, Between between, StallWatch& watch) {
  for (;;) {
    bool late = watch.expired();
    if (arrived()) return true;
    if (late) return false;
    between();
  }
}

bool done() { return bcm2835_peri_read_nb(bsc(BSC_S)) & BSC_S_DONE; }

void push(const char* buf, unsigned& index, unsigned& remaining) {
  bcm2835_peri_write_nb(bsc(BSC_FIFO), static_cast<unsigned char>(buf[index]));
  ++index;
  --remaining;
}

// Tops the FIFO up while it has room.
void fill(const char* buf, unsigned& index, unsigned& remaining, StallWatch& watch) {
  while (remaining != 0 && (bcm2835_peri_read_nb(bsc(BSC_S)) & BSC_S_TXD)) {
    push(buf, index, remaining);
    watch.moved();
  }
}

// Empties the FIFO while it holds data.
void drain(char* buf, unsigned& index, unsigned& remaining, StallWatch& watch) {
  while (remaining != 0 && (bcm2835_peri_read_nb(bsc(BSC_S)) & BSC_S_RXD)) {
    buf[index] = static_cast<char>(bcm2835_peri_read_nb(bsc(BSC_FIFO)) & BSC_FIFO_DATA);
    ++index;
    --remaining;
    watch.moved();
  }
}

// Empties the FIFO as it fills until DONE, then takes what is left in it.
// False when the controller stalled.
bool receive(char* buf, unsigned& index, unsigned& remaining) {
  StallWatch watch;
  if (!wait_until(
          done, [&] { drain(buf, index, remaining, watch); }, watch))
    return false;
  drain(buf, index, remaining, watch);
  return true;
}

}  // namespace

namespace {

// Single precision, left to right, truncated: at 250 MHz the byte times that
// callers have always had.
int byte_time_us() {
  uint32_t divider = bcm2835_peri_read(bsc(BSC_DIV)) & BSC_DIV_CDIV;
  float us = static_cast<float>(divider) / static_cast<float>(core_clock_hz()) * US_PER_S * SCL_PERIODS_PER_BYTE;
  return static_cast<int>(us);
}

}  // namespace

void WirePi::begin() {
  if (kernel_path()) return kernel_i2c_begin();
  note_kernel_i2c_driver();
  bcm2835_gpio_fsel(SDA1_GPIO, GPIO_FSEL_ALT0);
  bcm2835_gpio_fsel(SCL1_GPIO, GPIO_FSEL_ALT0);
  byteWaitUs = byte_time_us();
}

void WirePi::setClock(uint32_t hz) {
  if (kernel_path()) return kernel_i2c_set_clock(hz);
  bcm2835_peri_write(bsc(BSC_DIV), even_divider(hz, BSC_SLOWEST_DIVIDER));
  byteWaitUs = byte_time_us();
}

void WirePi::beginTransmission(unsigned char address) {
  if (kernel_path()) return kernel_i2c_address(address);
  bcm2835_peri_write(bsc(BSC_A), address);
}

uint8_t hwb::i2c_write_frame(const char* buf, unsigned len, unsigned* unsent) {
  if (kernel_path()) {
    uint8_t reason = kernel_i2c_write(buf, len);
    // i2c-dev tells no count: all of it went, or none is known to have.
    if (unsent != nullptr) *unsent = reason == I2C_OK ? 0 : len;
    return reason;
  }
  unsigned remaining = len;
  unsigned index = 0;
  start_frame();
  bcm2835_peri_write_nb(bsc(BSC_DLEN), len);
  // Up to a FIFO's worth goes in before the start, so short writes never
  // race the bus.
  while (remaining != 0 && index < BSC_FIFO_DEPTH) push(buf, index, remaining);
  bcm2835_peri_write_nb(bsc(BSC_C), C_START_WRITE);

  StallWatch watch;
  bool completed = wait_until(
      done, [&] { fill(buf, index, remaining, watch); }, watch);
  return end_frame(remaining, !completed, unsent);
}

uint8_t hwb::i2c_read_frame(char* buf, unsigned len, unsigned* received) {
  if (kernel_path()) {
    uint8_t reason = kernel_i2c_read(buf, len);
    if (received != nullptr) *received = reason == I2C_OK ? len : 0;
    return reason;
  }
  unsigned remaining = len;
  unsigned index = 0;
  start_frame();
  bcm2835_peri_write_nb(bsc(BSC_DLEN), len);
  bcm2835_peri_write_nb(bsc(BSC_C), C_START_READ);
  bool completed = receive(buf, index, remaining);
  if (received != nullptr) *received = index;
  return end_frame(remaining, !completed);
}

uint8_t hwb::i2c_write_read_frame(const char* wbuf, unsigned wlen, char* rbuf, unsigned rlen, unsigned* received) {
  if (kernel_path()) {
    uint8_t reason = kernel_i2c_write_read(wbuf, wlen, rbuf, rlen);
    if (received != nullptr) *received = reason == I2C_OK ? rlen : 0;
    return reason;
  }
  unsigned remaining = rlen;
  unsigned index = 0;
  start_frame();
  bcm2835_peri_write_nb(bsc(BSC_DLEN), wlen);
  bcm2835_peri_write_nb(bsc(BSC_C), BSC_C_I2CEN);
  for (unsigned i = 0; i < wlen; ++i) bcm2835_peri_write_nb(bsc(BSC_FIFO), static_cast<unsigned char>(wbuf[i]));
  bcm2835_peri_write_nb(bsc(BSC_C), C_START_WRITE);

  // The read has to be started while the write is still on the bus: the
  // controller then joins the two with a repeated start, not a stop.
  // DONE as well: the write may be over before TA was ever seen.
  uint32_t seen = 0;  // S as the wait last read it
  auto active_or_done = [&seen] {
    seen = bcm2835_peri_read_nb(bsc(BSC_S));
    if (seen & BSC_S_TA) return true;
    seen = bcm2835_peri_read(bsc(BSC_S));
    return (seen & BSC_S_DONE) != 0;
  };
  StallWatch watch;
  if (!wait_until(
          active_or_done, [] {}, watch)) {
    if (received != nullptr) *received = 0;
    return end_frame(remaining, true);
  }
  // Over without an error, yet never seen active: no repeated start. (Over
  // with one, the address went unanswered; end_frame reports that.)
  if ((seen & (BSC_S_TA | BSC_S_ERR)) == 0) lost_repeated_start.happened();
  bcm2835_peri_write_nb(bsc(BSC_DLEN), rlen);
  bcm2835_peri_write_nb(bsc(BSC_C), C_START_READ);
  delayMicroseconds(RS_WAIT_BYTES * Wire.byteWaitUs);

  bool completed = receive(rbuf, index, remaining);
  if (received != nullptr) *received = index;
  return end_frame(remaining, !completed);
}

uint8_t WirePi::write(char const* buf, unsigned int len) { return i2c_write_frame(buf, len); }

void WirePi::write(char data) {
  char buf[1] = {data};
  write(buf, 1);
}

// The kernel's driver keeps its pins.
void WirePi::endTransmission() {
  if (kernel_path()) return;
  bcm2835_gpio_fsel(SDA1_GPIO, GPIO_FSEL_INPT);
  bcm2835_gpio_fsel(SCL1_GPIO, GPIO_FSEL_INPT);
}

void WirePi::requestFrom(unsigned char address, int quantity) {
  bytesToRead = quantity;
  if (kernel_path()) return kernel_i2c_address(address);
  bcm2835_peri_write(bsc(BSC_A), address);
}

uint8_t WirePi::read(char* buf) { return i2c_read_frame(buf, static_cast<unsigned>(bytesToRead)); }

uint8_t WirePi::read() {
  char byte = 0;  // what a transfer that delivers nothing gives
  bytesToRead = 1;
  read(&byte);
  return static_cast<uint8_t>(byte);
}

uint8_t WirePi::read_rs(char* regaddr, char* buf, unsigned int len) {
  return i2c_write_read_frame(regaddr, 1, buf, len);
}

// Polls the controller the library drives: bsc0 is never mapped, and on a
// revision-2 board it names this same BSC1 anyway. The kernel's transfers
// are over when their ioctl returns.
void WirePi::wait_i2c_done() {
  if (kernel_path()) return;
  int tries = DONE_TRIES;
  while (!(bcm2835_peri_read_nb(bsc(BSC_S)) & BSC_S_DONE)) {
    if (--tries == 0) break;
    usleep(DONE_POLL_US);
  }
  if (tries == 0) std::puts("wait_i2c_done() timeout. Something went wrong.");
}
