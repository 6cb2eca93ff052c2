// hwbridge-timing: a virtual board's trace as a story and a timing diagram
// in the terminal. The pieces of the tool.
#ifndef HWBRIDGE_TIMING_H
#define HWBRIDGE_TIMING_H

#include <string>
#include <utility>
#include <vector>

#include "hwsim/trace_event.h"

namespace timing {

// A drawn GPIO line; `changes` are the trace's level events for it.
struct Signal {
  std::string name;  // "pin 9", "BCM 2"
  std::string role;  // "reset", or empty
  int bcm;
  std::vector<std::pair<long long, int>> changes;  // (t_us, level)

  std::string title() const { return role.empty() ? name : name + " (" + role + ")"; }
  int level_at(long long t_us) const;
};

// A board pin or BCM line asked for on the command line.
struct LineChoice {
  bool board_pin;
  int number;
  std::string role;
};

struct Options {
  std::string trace;
  long long from_us = 0;
  long long to_us = -1;         // -1: from the trace
  long long end_us = -1;        // when the program ended; -1: unknown
  long long resolution_us = 0;  // 0: from the width
  int width = 64;
  std::vector<LineChoice> lines;  // empty: every line the program drove
  bool events = true;
  bool buses = true;
};

// The command line; --help prints the usage and exits 0, a mistake says so
// and exits 2.
Options parse_options(int argc, char** argv);

// "250us", "1.5ms", "2s"; a bare number is ms. false when it is none of these.
bool parse_time(const std::string& text, long long& us);
// The smallest 1, 2 or 5 times a power of ten that is at least `us`.
long long nice_step(long long us);
// 0, 250us, 1500us, 20ms, 2s: the shortest exact form.
std::string time_text(long long us);

// The board's revision (1 or 2) as the lines the trace shows tell it, and a
// line's name on it: "pin 9", or "BCM 2" off the header.
int revision_of(const std::vector<hwsim::TraceEvent>& events);
// A level change of a line: `level` for an output, `input` for any other.
bool is_level(const hwsim::TraceEvent& e);
std::string line_name(int bcm, int revision);

// The lines to draw, with their changes from the trace.
std::vector<Signal> signals_of(const std::vector<hwsim::TraceEvent>& events, const std::vector<LineChoice>& lines);

// The events between from_us and to_us in words, one a line.
void print_events(const std::vector<hwsim::TraceEvent>& events, const std::vector<Signal>& signals,
                  const Options& options);

// The diagram of the lines and, below them, the buses' lanes.
void print_diagram(const std::vector<hwsim::TraceEvent>& events, const std::vector<Signal>& signals,
                   const Options& options);

// Printable bytes as they are, the rest escaped: "AT", "OK\r\n".
std::string quoted(const std::vector<int>& data);
// "9F 00 20"
std::string hex_bytes(const std::vector<int>& data);

}  // namespace timing

#endif
