#include "board_header.h"

#include "hwsim/header_pins.h"

#include <cstdio>
#include <cstring>

namespace hwsim {

namespace {

int revision = 2;

// What the board's cpuinfo makes of it, read the way programs on the board
// read it: the "Revision" line (or else the last line), from its first digit
// on, and there the character before the line end; 2 or 3 is a revision-1
// board.
int revision_from(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return 2;
  char line[120] = "";
  while (std::fgets(line, sizeof line, f) != nullptr && std::strncmp(line, "Revision", 8) != 0) {
  }
  std::fclose(f);
  const char* code = std::strpbrk(line, "0123456789");
  size_t n = code != nullptr ? std::strlen(code) : 0;
  return n >= 2 && (code[n - 2] == '2' || code[n - 2] == '3') ? 1 : 2;
}

}  // namespace

void read_board_revision(const std::string& cpuinfo_path) { revision = revision_from(cpuinfo_path); }

int board_revision() { return revision; }

int header_line(int board_pin) { return header_line(board_pin, board_revision()); }

}  // namespace hwsim
