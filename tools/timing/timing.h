// SPDX-License-Identifier: MIT
// hwbridge-timing: a virtual board's trace as a story and a timing diagram
// in the terminal. The pieces of the tool.
#ifndef HWBRIDGE_TIMING_H
#define HWBRIDGE_TIMING_H

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hwsim/trace_event.h"

namespace timing {

// The latest time the tool takes, in the trace and on the command line:
// 10^7 s, far past any run, and far from any overflow in the window's sums.
constexpr long long MAX_TIME_US = 10000000000000LL;
// The SoC's last GPIO line.
constexpr int LAST_LINE = 53;

// A drawn GPIO line.
struct Signal {
  std::string name;  // "pin 9", "BCM 2"
  std::string role;  // "reset", or empty
  int bcm;

  std::string title() const { return role.empty() ? name : name + " (" + role + ")"; }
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

// The story and the diagram of the trace on standard output; the exit
// status: 0, 1 for a trace that cannot be read or is refused, 2 for a
// window of too many columns (each said on standard error).
int run(Options o);

// The trace's events, one line at a time, as often as the tool goes through
// them; a trace that is no file to go back in (a pipe) is kept in a
// temporary file as it is read the first time. Reading stops for good when
// the trace cannot be opened or read, or at a line longer than MAX_LINE, or
// at an object holding a number its field cannot have (a line past 53, a
// byte past 255, a number too large for a double) or an event without the
// line it is about; refusal() then says why, naming the line.
class TraceReader {
 public:
  static constexpr size_t MAX_LINE = 16 << 20;

  explicit TraceReader(const std::string& path);
  TraceReader(const TraceReader&) = delete;
  TraceReader& operator=(const TraceReader&) = delete;
  ~TraceReader();

  // The next event; false at the end or once refused. Lines that are no
  // event are left out.
  bool next(hwsim::TraceEvent& e);
  // Back to the first line.
  void rewind();
  // Empty unless reading was refused.
  const std::string& refusal() const { return refusal_; }

 private:
  bool next_line(std::string& line);
  bool refuse(const std::string& why);

  std::string path_;
  std::FILE* file_ = nullptr;
  std::FILE* copy_ = nullptr;  // of a pipe, on the first pass
  long number_ = 0;            // of the line last read
  std::string refusal_;
};

// What the whole trace tells before anything is printed.
struct TraceSummary {
  bool line21 = false, line27 = false;
  std::set<int> driven;    // lines the program made outputs, or whose level changed
  long long last_us = -1;  // the last event's time; -1 without events

  void add(const hwsim::TraceEvent& e);
  // The board's revision (1 or 2) as the lines the trace shows tell it.
  int revision() const;
};

// "250us", "1.5ms", "2s"; a bare number is ms. false when it is none of these.
bool parse_time(const std::string& text, long long& us);
// The smallest 1, 2 or 5 times a power of ten that is at least `us`.
long long nice_step(long long us);
// 0, 250us, 1500us, 20ms, 2s: the shortest exact form.
std::string time_text(long long us);

// A level change of a line: `level` for an output, `input` for any other.
bool is_level(const hwsim::TraceEvent& e);
// A line's name on a board of `revision`: "pin 9", or "BCM 2" off the header.
std::string line_name(int bcm, int revision);

// The lines to draw, without their changes yet.
std::vector<Signal> signals_of(const TraceSummary& summary, const std::vector<LineChoice>& lines);

// The events between from_us and to_us in words, one a line, told as the
// trace is gone through in its order.
class Story {
 public:
  Story(const std::vector<Signal>& signals, const Options& options, int revision);
  void tell(const hwsim::TraceEvent& e);
  // After the last event.
  void finish();

 private:
  void say(long long t_us, const std::string& what) const;
  std::string level_words(const hwsim::TraceEvent& e, long long t);

  const std::vector<Signal>& signals_;
  const Options& options_;
  int revision_;
  std::vector<long long> rose_;  // of each drawn line, -1 before its first rise
  long long last_fall_ = -1;     // of any drawn line, for the gap to the next rise
  std::string last_fall_name_;
  long long unanswered_us_ = -1;  // program output waiting to hear whether an answer follows
  std::string unanswered_;
};

// The diagram of the lines and, below them, the lanes of the bus traffic
// and the modem's state, over the columns of a settled window. It is filled
// in as the events come, each kept only as what its columns show: a line's
// edges and level in each column, a lane's text, however many events the
// window holds.
class Diagram {
 public:
  Diagram(const std::vector<Signal>& signals, const Options& options);
  void add(const hwsim::TraceEvent& e);
  void print() const;

 private:
  // A line in one column: its edges there, up to 2, and the level of the
  // last of them, -1 without.
  struct Column {
    signed char edges = 0, level = -1;
  };
  // A lane's marks, each at its event's column or, when the one before is
  // still there, a space after it; cut at the lane's end.
  struct Lane {
    std::string text;
    size_t free = 0;
    void put(size_t column, const std::string& mark);
  };

  void add_level(const hwsim::TraceEvent& e, long long t);
  void add_to_lane(const hwsim::TraceEvent& e, size_t column);
  Lane& lane(const std::string& name);
  void print_axis() const;
  void print_signal(size_t k) const;

  const std::vector<Signal>& signals_;
  const Options& options_;
  size_t columns_;
  std::vector<int> before_;  // each line's level as the window opens
  std::vector<std::vector<Column>> lines_;
  std::vector<std::pair<std::string, Lane>> lanes_;  // in the order of their first mark
};

// Printable bytes as they are, the rest escaped: "AT", "OK\r\n".
std::string quoted(const std::vector<int>& data);
// "9F 00 20"
std::string hex_bytes(const std::vector<int>& data);

}  // namespace timing

#endif
