// SPDX-License-Identifier: MIT
// i2c-dev over the kernel's BSC1 driver, as i2c-bcm2835 runs it: each
// I2C_RDWR message a transfer of the controller, a write followed by a read
// joined to it by a repeated start (the read started while the write is on
// the bus), and the controller's flags as the driver's errors: ERR
// EREMOTEIO, CLKT or a transfer ended early EIO, a controller that never
// finishes ETIMEDOUT.
#include <errno.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <mutex>

#include "block.h"
#include "board_kind.h"
#include "board_lock.h"
#include "gpio/gpio_model.h"
#include "kernel/node_file.h"

namespace hwsim {

namespace {

constexpr uint32_t C = 0x00, S = 0x04, DLEN = 0x08, A = 0x0C, FIFO = 0x10;
constexpr uint32_t C_I2CEN = 0x8000, C_ST = 0x0080, C_CLEAR = 0x0030, C_READ = 0x0001;
constexpr uint32_t S_DONE = 0x002, S_TXD = 0x010, S_RXD = 0x020, S_TXE = 0x040, S_ERR = 0x100, S_CLKT = 0x200;
constexpr unsigned SDA1 = 2, SCL1 = 3;
constexpr unsigned FIFO_DEPTH = 16;
constexpr unsigned RDWR_MAX_MESSAGES = 42;  // I2C_RDWR_IOCTL_MAX_MSGS
// Reads of S without a byte moving before the driver gives up (its adapter
// time-out, counted in polls: the model moves a step per read of S).
constexpr unsigned STALL_POLLS = 100000;

uint32_t load(uint32_t offset) { return driver_load(peripheral_base() + BSC1_OFFSET + offset); }
void store(uint32_t offset, uint32_t value) { driver_store(peripheral_base() + BSC1_OFFSET + offset, value); }

int fail(int error) {
  errno = error;
  return -1;
}

class Message {
 public:
  explicit Message(const i2c_msg& m) : m_(m) {}

  bool read() const { return (m_.flags & I2C_M_RD) != 0; }
  bool moved() const { return at_ == m_.len; }

  // Loaded and started; a start while a transfer runs is the repeated start.
  void start() {
    store(A, m_.addr);
    store(DLEN, m_.len);
    if (!read()) fill(load(S));
    store(C, C_I2CEN | C_ST | (read() ? C_READ : 0));
  }

  // Moves what the FIFO allows; true when a byte moved.
  bool step(uint32_t status) { return read() ? drain(status) : fill(status); }

 private:
  bool fill(uint32_t status) {
    bool any = false;
    for (unsigned n = 0; at_ < m_.len && (status & S_TXD) && n < FIFO_DEPTH; ++n, status = load(S)) {
      store(FIFO, m_.buf[at_++]);
      any = true;
    }
    return any;
  }

  bool drain(uint32_t status) {
    bool any = false;
    for (; at_ < m_.len && (status & S_RXD); status = load(S)) {
      m_.buf[at_++] = static_cast<__u8>(load(FIFO));
      any = true;
    }
    return any;
  }

  const i2c_msg& m_;
  unsigned at_ = 0;
};

class I2cDev : public NodeFile {
 public:
  int ioctl(unsigned long request, void* arg) override {
    switch (request) {
      case I2C_RDWR: return transfer(*static_cast<i2c_rdwr_ioctl_data*>(arg));
      case I2C_FUNCS: *static_cast<unsigned long*>(arg) = I2C_FUNC_I2C; return 0;
      default: return fail(ENOTTY);
    }
  }

  std::string name() const override { return "i2c-1"; }

 private:
  int transfer(const i2c_rdwr_ioctl_data& data) {
    if (data.nmsgs == 0 || data.nmsgs > RDWR_MAX_MESSAGES) return fail(EINVAL);
    std::lock_guard<std::recursive_mutex> guard(board_lock());
    bool joined = false;  // the message was started by a repeated start
    for (unsigned i = 0; i < data.nmsgs; ++i) {
      Message m(data.msgs[i]);
      if (!joined) {
        store(C, C_I2CEN | C_CLEAR);
        store(S, S_CLKT | S_ERR | S_DONE);
        m.start();
      }
      bool join_next = !m.read() && i + 1 < data.nmsgs && (data.msgs[i + 1].flags & I2C_M_RD);
      int error = run(m, join_next ? &data.msgs[i + 1] : nullptr, joined);
      if (error != 0) return fail(error);
    }
    return static_cast<int>(data.nmsgs);
  }

  // Runs `m` to its end: DONE, or, with a read to join, the moment the
  // write's bytes have left the FIFO with that read started behind it.
  int run(Message& m, const i2c_msg* next, bool& joined) {
    joined = false;
    unsigned idle = 0;
    for (;;) {
      uint32_t status = load(S);
      idle = m.step(status) ? 0 : idle + 1;
      if (next != nullptr && !joined && m.moved()) {
        Message(*next).start();  // only its registers: the read's bytes come later
        joined = true;
      }
      status = load(S);
      if (status & S_ERR) return EREMOTEIO;
      if (status & S_CLKT) return EIO;
      if (status & S_DONE) {
        if (m.read()) m.step(status);  // what came in last
        store(S, S_DONE);
        // Every byte moved, as the driver counts them: a read's taken, a
        // write's put in the FIFO (one the slave cut short there goes
        // unnoticed, as on the register path). Done before a read joined to
        // it began: that read never runs.
        return m.moved() && !joined ? 0 : EIO;
      }
      if (joined && (status & S_TXE)) return 0;
      if (idle >= STALL_POLLS) return ETIMEDOUT;
    }
  }
};

}  // namespace

void probe_i2c_driver() {
  preset_function(SDA1, FSEL_ALT0);
  preset_function(SCL1, FSEL_ALT0);
}

std::shared_ptr<NodeFile> open_i2c_dev_file() { return std::make_shared<I2cDev>(); }

}  // namespace hwsim
