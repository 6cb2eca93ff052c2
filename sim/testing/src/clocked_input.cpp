// SPDX-License-Identifier: MIT
// A test script on the GPIO lines: an input that follows a clock line, as a
// device clocked by the program would drive its data line.
#include <mutex>
#include <string>

#include "board_lock.h"
#include "gpio/gpio_model.h"
#include "hwsim/test_api.h"

namespace hwsim::test {

void drive_while_high(unsigned clock_line, unsigned data_line, const std::string& levels) {
  struct Script {
    unsigned clock = 0, data = 0;
    std::string levels;
    size_t next = 0;
  };
  static Script* script = nullptr;
  std::lock_guard<std::recursive_mutex> guard(board_lock());
  if (script == nullptr) {
    script = new Script;
    on_level_change([](unsigned line, int level, uint64_t) {
      if (line != script->clock || script->next >= script->levels.size()) return;
      int bit = script->levels[script->next] == '1' ? 1 : 0;
      if (level == 0) ++script->next;
      set_input_level(script->data, level != 0 ? bit : 1 - bit);
    });
  }
  *script = Script{clock_line, data_line, levels, 0};
}

}  // namespace hwsim::test
