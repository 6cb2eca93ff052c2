// SPDX-License-Identifier: MIT
// The board's header pins (the library's pin numbers 2 to 13) and the BCM
// lines behind them, for the board model and the tools that read its traces.
#ifndef HWSIM_HEADER_PINS_H
#define HWSIM_HEADER_PINS_H

namespace hwsim {

constexpr int HEADER_PINS = 14;  // 0 and 1 are the UART's, behind no line here

// The BCM line behind a header pin on a board of that revision (1 or 2),
// -1 for none.
constexpr int header_line(int board_pin, int revision) {
  constexpr int LINES[HEADER_PINS] = {-1, -1, 18, 23, 24, 25, 4, 17, -1, 22, 8, 10, 9, 11};
  if (board_pin == 8) return revision == 1 ? 21 : 27;
  return board_pin >= 0 && board_pin < HEADER_PINS ? LINES[board_pin] : -1;
}

}  // namespace hwsim

#endif
