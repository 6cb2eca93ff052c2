// SPDX-License-Identifier: MIT
// The board revision, read from the CPU information file, and the board pin
// to GPIO line table that depends on it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board_internal.h"
#include "device_paths.h"
#include "hwbridge.h"
#include "registers.h"
#include "soc.h"

using namespace hwb;

namespace {

int REV = 0;  // board revision: 0 until the first constructor asks

// Revision codes: bit 23 marks the new style, whose bits 12 to 15 name the
// processor; an old-style code is a board number in its low 16 bits (the
// bits above are warranty and over-voltage flags).
constexpr unsigned long NEW_STYLE = 1ul << 23;
constexpr unsigned PROCESSOR_SHIFT = 12;
constexpr unsigned long PROCESSOR_MASK = 0xF;
constexpr unsigned long PROCESSOR_BCM2711 = 3;  // the last of 0 BCM2835, 1 BCM2836, 2 BCM2837, 3 BCM2711
constexpr unsigned long OLD_STYLE_BOARD = 0xFFFF;
constexpr unsigned long OLD_B_REV1_FIRST = 0x0002;
constexpr unsigned long OLD_B_REV1_LAST = 0x0003;
constexpr size_t MAX_CODE_DIGITS = 8;

// The code of a whole "Revision" line, when it reads as one: after the colon
// and any blanks, 1 to 8 hex digits up to the line end or a blank.
bool read_code(const char* line, unsigned long* code) {
  const char* colon = std::strchr(line, ':');
  if (colon == nullptr) return false;
  const char* digits = colon + 1 + std::strspn(colon + 1, " \t");
  size_t count = std::strspn(digits, "0123456789abcdefABCDEF");
  char after = digits[count];
  if (count == 0 || count > MAX_CODE_DIGITS || (after != '\0' && after != '\n' && after != ' ' && after != '\t')) {
    return false;
  }
  *code = std::strtoul(digits, nullptr, 16);
  return true;
}

// The revision a code gives. Every new-style board has the 40-pin header
// (revision 2); one of a processor past the BCM2711 (the Pi 5's BCM2712 and
// later) is refused before anything is mapped.
int revision_of(unsigned long code) {
  if ((code & NEW_STYLE) != 0) {
    unsigned long processor = (code >> PROCESSOR_SHIFT) & PROCESSOR_MASK;
    if (processor > PROCESSOR_BCM2711) {
      char what[64];
      std::snprintf(what, sizeof what, "revision code %lx names processor %lu", code, processor);
      refuse_soc(what);
    }
    return 2;
  }
  unsigned long board = code & OLD_STYLE_BOARD;
  return board == OLD_B_REV1_FIRST || board == OLD_B_REV1_LAST ? 1 : 2;
}

// Where the board's blocks are: the records follow the SoC's base.
void place_blocks(uint32_t base) {
  gpio.physAddr = base + GPIO_OFFSET;
  bsc_rev1.physAddr = base + BSC0_OFFSET;
  bsc_rev2.physAddr = base + BSC1_OFFSET;
}

// What a line gives without a readable code: from its first decimal digit
// on, the character two places before the end (with the line end "\n", the
// code's last character); 2 or 3 is a revision-1 board.
int revision_by_last_character(const char* line) {
  const char* code = line;
  while (*code != '\0' && (*code < '0' || *code > '9')) ++code;
  if (*code == '\0') {
    std::fputs("Unable to determine board revision from /proc/cpuinfo\n", stderr);
    std::fprintf(stderr, "  (Info not found in: %s\n", line);
    std::exit(1);
  }
  // A lone digit has no character two places before the end; it counts as
  // any other character would.
  size_t length = std::strlen(code);
  char last = length >= 2 ? code[length - 2] : '\0';
  return last == '2' || last == '3' ? 1 : 2;
}

}  // namespace

int getBoardRev() {
  if (REV != 0) return REV;
  const BoardSoc& soc = board_soc();
  place_blocks(soc.peripheral_base);

  std::FILE* cpuinfo = std::fopen(cpuinfo_path(), "r");
  if (cpuinfo == nullptr) {
    std::fputs("Unable to open /proc/cpuinfo. Cannot determine board reivision.\n", stderr);
    std::exit(1);
  }
  // At the end of the file without a match, fgets leaves the last line read.
  char line[120] = "";
  bool found = false;
  while (std::fgets(line, sizeof line, cpuinfo) != nullptr) {
    found = std::strncmp(line, "Revision", 8) == 0;
    if (found) break;
  }
  // A line that the buffer cut short holds no code to read.
  bool whole = std::strchr(line, '\n') != nullptr || std::fgetc(cpuinfo) == EOF;
  std::fclose(cpuinfo);

  // Every board of the later SoCs has the 40-pin header; so has a board whose
  // device tree names its SoC and whose kernel gives no Revision line (the
  // 64-bit kernels).
  unsigned long code = 0;
  int rev = found && whole && read_code(line, &code) ? revision_of(code) : 0;
  if (soc.soc != Soc::BCM2835 || (soc.described && !found)) {
    rev = 2;
  } else if (rev == 0) {
    rev = revision_by_last_character(line);
  }
  bsc0 = rev == 1 ? bsc_rev1 : bsc_rev2;
  return rev;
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
