// SPDX-License-Identifier: MIT
// The GPIO lines and the header as tests see and drive them.
#include "board_header.h"
#include "gpio/gpio_model.h"
#include "hwsim/test_api.h"

namespace hwsim::test {

void set_input(unsigned line, int level) { set_input_level(line, level); }
int line_level(unsigned line) { return level_of(line); }
unsigned line_function(unsigned line) { return function_of(line); }
int board_pin_line(int board_pin) { return header_line(board_pin); }

}  // namespace hwsim::test
