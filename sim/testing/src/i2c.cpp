// SPDX-License-Identifier: MIT
// The I2C bus as tests set it up: its devices, their cells, the controller.
#include <mutex>
#include <string>

#include "board_lock.h"
#include "hwsim/test_i2c.h"
#include "i2c/bsc1_model.h"
#include "i2c/devices/adc.h"
#include "i2c/devices/mem.h"

namespace hwsim::test {

// Forwards test requests to the I2C bus and the BSC1 model, each call holding the board lock. Cell
// access looks the device up by address and checks its kind with a dynamic_cast, so an address
// with no device, or with one of another kind, yields false or -1.
bool set_i2c_devices(const std::string& list, std::string* why) {
  std::lock_guard<std::recursive_mutex> guard(board_lock());
  std::string reason;
  bool ok = hwsim::set_i2c_devices(list, reason);
  if (why != nullptr) *why = reason;
  return ok;
}

bool set_adc_sample(unsigned address, unsigned channel, unsigned sample) {
  std::lock_guard<std::recursive_mutex> guard(board_lock());
  auto* adc = dynamic_cast<AdcDevice*>(i2c_device(address));
  return adc != nullptr && adc->set(channel, sample);
}

// -1 lies outside the byte range that set_mem_register can store, so a caller can tell a missing
// mem device from a cell holding 0.
int mem_register(unsigned address, unsigned reg) {
  std::lock_guard<std::recursive_mutex> guard(board_lock());
  auto* mem = dynamic_cast<MemDevice*>(i2c_device(address));
  return mem != nullptr ? mem->reg(reg) : -1;
}

bool set_mem_register(unsigned address, unsigned reg, uint8_t value) {
  std::lock_guard<std::recursive_mutex> guard(board_lock());
  auto* mem = dynamic_cast<MemDevice*>(i2c_device(address));
  return mem != nullptr && mem->set(reg, value);
}

void set_i2c_div(uint32_t word) {
  std::lock_guard<std::recursive_mutex> guard(board_lock());
  set_bsc1_div(word);
}

void set_bsc1_dead(bool dead, uint32_t status) {
  std::lock_guard<std::recursive_mutex> guard(board_lock());
  // The qualifier is needed: the unqualified name would find this function first and recurse
  // without end.
  hwsim::set_bsc1_dead(dead, status);
}

}  // namespace hwsim::test
