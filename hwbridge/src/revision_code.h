// SPDX-License-Identifier: MIT
// The board's revision code as the kernel's CPU information shows it, and
// the fields of such a code.
#ifndef HWBRIDGE_REVISION_CODE_H
#define HWBRIDGE_REVISION_CODE_H

#include <cstddef>

namespace hwb {

constexpr size_t CPUINFO_LINE_ROOM = 120;

struct CpuinfoRevision {
  bool opened;    // the file could be opened
  bool found;     // it has a line that begins with "Revision"
  bool has_code;  // that line is whole and reads as a code
  unsigned long code;
  char line[CPUINFO_LINE_ROOM];  // that line, or the file's last line without one
};

// Read once, at the first call.
const CpuinfoRevision& cpuinfo_revision();

// Bit 23 marks the new style, whose bits 12 to 15 name the processor and
// bits 4 to 11 the board's type; an old-style code is a board number in its
// low 16 bits (the bits above are warranty and over-voltage flags), every
// one a BCM2835 board.
inline bool new_style(unsigned long code) { return (code & (1ul << 23)) != 0; }
inline unsigned long processor_of(unsigned long code) { return (code >> 12) & 0xF; }
inline unsigned long board_type_of(unsigned long code) { return (code >> 4) & 0xFF; }
inline unsigned long old_style_board(unsigned long code) { return code & 0xFFFF; }

}  // namespace hwb

#endif
