// The board revision, read from the CPU information file, and the board pin
// to GPIO line table that depends on it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board_internal.h"
#include "device_paths.h"
#include "hwbridge.h"

using namespace hwb;

namespace {

int REV = 0;  // board revision: 0 until the first constructor asks

}  // namespace

int getBoardRev() {
  if (REV != 0) return REV;

  std::FILE* cpuinfo = std::fopen(cpuinfo_path(), "r");
  if (cpuinfo == nullptr) {
    std::fputs("Unable to open /proc/cpuinfo. Cannot determine board reivision.\n", stderr);
    std::exit(1);
  }
  // At the end of the file without a match, fgets leaves the last line read.
  char line[120] = "";
  while (std::fgets(line, sizeof line, cpuinfo) != nullptr && std::strncmp(line, "Revision", 8) != 0) {
  }
  std::fclose(cpuinfo);

  const char* code = line;
  while (*code != '\0' && (*code < '0' || *code > '9')) ++code;
  if (*code == '\0') {
    std::fputs("Unable to determine board revision from /proc/cpuinfo\n", stderr);
    std::fprintf(stderr, "  (Info not found in: %s\n", line);
    std::exit(1);
  }

  // The character two places before the end: with the line end "\n", the
  // last character of the revision code. A lone digit has none; it counts as
  // any other character would.
  size_t length = std::strlen(code);
  char last = length >= 2 ? code[length - 2] : '\0';
  if (last == '2' || last == '3') {
    bsc0 = bsc_rev1;
    return 1;
  }
  bsc0 = bsc_rev2;
  return 2;
}

void hwb::keep_board_rev() { REV = getBoardRev(); }

int raspberryPinNumber(int pin) {
  switch (pin) {
    case 2: return 18;
    case 3: return 23;
    case 4: return 24;
    case 5: return 25;
    case 6: return 4;
    case 7: return 17;
    case 8: return REV == 1 ? 21 : 27;
    case 9: return 22;
    case 10: return 8;
    case 11: return 10;
    case 12: return 9;
    case 13: return 11;
    default: return NO_GPIO_LINE;
  }
}
