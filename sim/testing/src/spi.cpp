// SPDX-License-Identifier: MIT
// SPI0 as tests set it up: its devices, scripted answers, a stalled controller.
#include <mutex>
#include <string>
#include <vector>

#include "board_lock.h"
#include "hwsim/test_spi.h"
#include "hwsim/virtual_board.h"
#include "spi/spi0_model.h"

namespace hwsim::test {

// Forwards SPI0 set-up to the model under the board lock. Scripted answers travel as a closure
// that yields one byte per call; a null one is passed for an empty list.
static_assert(SPI_EXCHANGE_POLLS == hwsim::SPI_EXCHANGE_POLLS, "the tests' pace of SPI0 is the model's");

void spi_answer_with(const std::vector<uint8_t>& answers) {
  std::lock_guard<std::recursive_mutex> guard(board_lock());
  if (answers.empty()) {
    hwsim::spi_answer_with(nullptr);
    return;
  }
  // The closure holds its own copy of the list, so the caller's may go away. Answers {7, 9} come
  // out as 7, 9, 7; the early return above keeps the modulo from dividing by zero.
  hwsim::spi_answer_with([answers, next = size_t{0}](uint8_t) mutable {
    uint8_t in = answers[next];
    next = (next + 1) % answers.size();
    return in;
  });
}

bool set_spi_devices(const std::string& list, std::string* why) {
  bring_up();
  std::lock_guard<std::recursive_mutex> guard(board_lock());
  std::string reason;
  bool ok = hwsim::set_spi_devices(list, reason);
  if (why != nullptr) *why = reason;
  return ok;
}

void spi_stall(bool on) {
  std::lock_guard<std::recursive_mutex> guard(board_lock());
  set_spi_stalled(on);
}

}  // namespace hwsim::test
