// SPDX-License-Identifier: MIT
// The board revision, read from the CPU information file, and the board pin
// to GPIO line table that depends on it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board_internal.h"
#include "hwbridge.h"
#include "registers.h"
#include "revision_code.h"
#include "soc.h"

using namespace hwb;

namespace {

int REV = 0;  // board revision: 0 until the first constructor asks

constexpr unsigned long OLD_B_REV1_FIRST = 0x0002;
constexpr unsigned long OLD_B_REV1_LAST = 0x0003;

// The revision a code gives: every new-style board has the 40-pin header
// (revision 2; start-up has refused a processor past the BCM2712's).
int revision_of(unsigned long code) {
  if (new_style(code)) return 2;
  unsigned long board = old_style_board(code);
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

  const CpuinfoRevision& cpuinfo = cpuinfo_revision();
  if (!cpuinfo.opened) {
    std::fputs("Unable to open /proc/cpuinfo. Cannot determine board reivision.\n", stderr);
    std::exit(1);
  }
  // Every board of the later SoCs has the 40-pin header; so has a board whose
  // device tree names its SoC and whose kernel gives no Revision line (the
  // 64-bit kernels).
  int rev = cpuinfo.has_code ? revision_of(cpuinfo.code) : 0;
  if (soc.soc != Soc::BCM2835 || (soc.described && !cpuinfo.found)) {
    rev = 2;
  } else if (rev == 0) {
    rev = revision_by_last_character(cpuinfo.line);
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
