// SPDX-License-Identifier: MIT
// A FUSE file system that acts as the kernel's sysfs GPIO directory
// (/sys/class/gpio), so that pin-change callbacks can be run and checked on
// a PC: served by hwbridge-sysfs on its own, or by the virtual board from its
// GPIO model.
//
// It keeps to what the kernel does where a caller could tell the difference:
// a number written to `export` makes gpioN/ with `edge` and `value` (a second
// export of the same line is EBUSY, a number no chip covers EINVAL);
// `unexport` removes it (EINVAL when it is not exported); `value` reads "0\n"
// or "1\n"; a freshly opened value file reports POLLPRI|POLLERR until it is
// read, and afterwards once per level change in the direction `edge` selects.
// A value file that stays open across an unexport reads ENODEV from then on.
//
// Each chip presents gpiochipBASE/ (base, label, ngpio) and numbers lines
// from BASE. The first one is the SoC's GPIO; further ones only take part in
// the numbering. Without chips, the SoC's lines are numbered from 0 and no
// gpiochip is shown.
//
// The control file `.control` at the top of the mount drives the SoC's input
// levels: write "LINE=LEVEL" items (BCM line numbers, separated by spaces,
// commas or line ends). Reading it gives one line per exported GPIO:
//   gpio18 line=18 edge=rising level=0 open=1 waiting=1 changes=2
// where `open` counts the value files open on it, `waiting` those that are
// blocked in poll with nothing new to report, and `changes` the line's level
// changes taken so far (the board's count where it serves a board), modulo
// 2^31.
//
// With a log, every write to the sysfs files (not to .control) is logged as
// one JSON line, byte for byte, with what the write returned:
//   {"ev":"write","file":"export","data":[49,56],"result":2}
#ifndef HWSYSFS_SYSFS_FS_H
#define HWSYSFS_SYSFS_FS_H

#define FUSE_USE_VERSION 312

#include <fuse.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace hwsysfs {

constexpr int SOC_LINES = 54;
constexpr const char* SOC_LABEL = "pinctrl-bcm2835";

struct Chip {
  int base;
  std::string label;
  int ngpio;
};

// A SoC line as a board counts it: its level, and how many times it has
// changed (modulo 2^31).
struct LineCount {
  int level;
  uint32_t changes;
};

// The board behind the file system, where the virtual board serves it.
// `drive` takes each item written to the control file and returns 0 once the
// board has reported the change through `report`, or the error the write
// ends with (-errno) when the board did not take it. `watch` is called, with
// the file system's lock held, as a SoC line is exported (true) and
// unexported: from its export on the board reports the line's changes, and
// it returns the line's count at that moment. Without a board, the control
// file sets the levels itself.
struct Board {
  std::function<int(int bcm_line, int level)> drive;
  std::function<LineCount(int bcm_line, bool watched)> watch;
};

// The lines of `chips` (the first one the SoC's); false when two chips
// overlap. Called once, before the file system is mounted.
bool set_up(const std::vector<Chip>& chips, Board board = {});
// Where the writes are logged from now on.
void log_writes_to(std::FILE* log);

// A new level of a SoC line: value files wake as the line's edge selects.
void set_level(int bcm_line, int level);
// The board's count of a SoC line: every change since the count last
// reported is an edge (two or more changes are one of each direction); a
// count older than the last one changes nothing.
void report(int bcm_line, LineCount count);

const fuse_operations& operations();

}  // namespace hwsysfs

#endif
