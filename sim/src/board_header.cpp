// SPDX-License-Identifier: MIT
#include "board_header.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board_kind.h"
#include "hwsim/header_pins.h"

namespace hwsim {

namespace {

int revision = 2;

// What the board's cpuinfo makes of it, read the way programs on the board
// read it. A whole "Revision" line whose code (after the colon and blanks, 1
// to 8 hex digits up to the line end or a blank) is old-style (bit 23 clear)
// is revision 1 for boards 2 and 3 (low 16 bits), else 2; new-style codes
// (every board with the 40-pin header) are revision 2. Any other line, from its
// first digit on, is decided by the character before the line end: 2 or 3 is
// a revision-1 board.
int revision_from_code(const char* line) {
  const char* colon = std::strchr(line, ':');
  if (colon == nullptr) return 0;
  const char* digits = colon + 1 + std::strspn(colon + 1, " \t");
  size_t count = std::strspn(digits, "0123456789abcdefABCDEF");
  // strchr finds the terminating zero too: the last line may have no line end.
  if (count == 0 || count > 8 || std::strchr(" \t\n", digits[count]) == nullptr) return 0;
  unsigned long code = std::strtoul(digits, nullptr, 16);
  if ((code & (1ul << 23)) != 0) return 2;
  return (code & 0xFFFF) == 2 || (code & 0xFFFF) == 3 ? 1 : 2;
}

int revision_from_last_character(const char* line) {
  const char* code = std::strpbrk(line, "0123456789");
  size_t n = code != nullptr ? std::strlen(code) : 0;
  return n >= 2 && (code[n - 2] == '2' || code[n - 2] == '3') ? 1 : 2;
}

int revision_from(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return 2;
  char line[120] = "";
  bool found = false;
  while (!found && std::fgets(line, sizeof line, f) != nullptr) found = std::strncmp(line, "Revision", 8) == 0;
  bool whole = std::strchr(line, '\n') != nullptr || std::fgetc(f) == EOF;
  std::fclose(f);
  int rev = found && whole ? revision_from_code(line) : 0;
  // As the library decides it where a device tree names the SoC: every board
  // of a later SoC, and one whose kernel shows no Revision line, is a
  // 40-pin board.
  const BoardKind* board = board_kind();
  if (board != nullptr && (board->soc != Soc::BCM2835 || !found)) return 2;
  return rev != 0 ? rev : revision_from_last_character(line);
}

}  // namespace

void read_board_revision(const std::string& cpuinfo_path) { revision = revision_from(cpuinfo_path); }

int board_revision() { return revision; }

int header_line(int board_pin) { return header_line(board_pin, board_revision()); }

}  // namespace hwsim
