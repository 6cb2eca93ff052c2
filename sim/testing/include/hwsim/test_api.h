// SPDX-License-Identifier: MIT
// Test access to the virtual board: drive inputs, look at outputs, read the
// events logged so far, and count the register accesses at an address.
#ifndef HWSIM_TEST_API_H
#define HWSIM_TEST_API_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hwsim/trace_event.h"

namespace hwsim::test {

// GPIO lines by BCM number.
void set_input(unsigned line, int level);
int line_level(unsigned line);          // what GPLEV shows for the line
unsigned line_function(unsigned line);  // its 3-bit function code
// The line behind a board pin as the board is wired (its revision's header),
// -1 for none.
int board_pin_line(int board_pin);
// From now on each rising edge of `clock_line` drives input `data_line` to
// the next level of `levels` (a text of '0' and '1'), and the falling edge
// after it to the opposite level: the level is there only while the clock is
// high. Past the last level, or with an empty text, nothing is driven.
void drive_while_high(unsigned clock_line, unsigned data_line, const std::string& levels);

// The events logged so far (the latest 65536 of them), parsed as a trace
// file's lines are.
std::vector<TraceEvent> events();
std::vector<TraceEvent> events(const std::string& ev);
void clear_events();

// Register accesses made through the bus at this address since the last reset.
struct AccessCount {
  uint64_t reads = 0;
  uint64_t writes = 0;
};
AccessCount accesses_at(const volatile void* addr);
void reset_access_counts();

// The sequence of accesses while recording is on.
struct Access {
  uintptr_t addr;
  bool write;
  uint32_t value;  // the word written, or the word the read returned
};
void record_accesses(bool on);
std::vector<Access> recorded_accesses();
// The accesses that `operation` makes, recording only while it runs.
std::vector<Access> accesses_during(const std::function<void()>& operation);

}  // namespace hwsim::test

#endif
