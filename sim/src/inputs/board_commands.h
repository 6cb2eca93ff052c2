// SPDX-License-Identifier: MIT
// What a stimulus line or a control command asks of the board: input levels
// by board pin or BCM line, and bytes the UART's far end sends.
//
//   pin2=1 gpio18=0 uart "OK\r\n"
#ifndef HWSIM_BOARD_COMMANDS_H
#define HWSIM_BOARD_COMMANDS_H

#include <cstddef>
#include <string>
#include <vector>

namespace hwsim {

// The longest line of commands, in bytes: a pipe's atomic write (PIPE_BUF),
// so that a line written at once to the control FIFO never mixes with
// another writer's; a stimulus line is held to it too.
constexpr size_t MAX_LINE = 4096;

struct BoardCommand {
  enum class Kind { level, uart } kind = Kind::level;
  bool board_pin = false;  // `number` is a board pin (2 to 13), else a BCM line
  unsigned number = 0;
  int level = 0;
  std::string bytes;  // for uart
};

// The commands of `text`, separated by blanks, up to a word that begins
// with # (a comment); false with the reason in `why` when one does not parse.
bool parse_commands(const std::string& text, std::vector<BoardCommand>& commands, std::string& why);

// Drives the input (a board pin through this board's header) or sends the
// bytes from the UART's far end; bytes go nowhere without the board's own
// UART.
void run_command(const BoardCommand& command);

}  // namespace hwsim

#endif
