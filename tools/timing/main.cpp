// hwbridge-timing: what a virtual board's trace shows, in the terminal.
// `hwbridge-timing --help` says how to use it.
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "timing.h"

namespace {

constexpr long long MAX_COLUMNS = 2000;

// The window's end and the resolution, where the command line leaves them open.
void settle_window(timing::Options& o, const std::vector<hwsim::TraceEvent>& events) {
  if (o.to_us < 0) {
    long long last = events.empty() ? 0 : static_cast<long long>(events.back().t_us);
    o.to_us = o.end_us >= 0 ? o.end_us : last + std::max(1LL, (last - o.from_us) / 16);
    o.to_us = std::max(o.to_us, o.from_us + 1);
  }
  long long span = o.to_us - o.from_us;
  if (o.resolution_us == 0) o.resolution_us = timing::nice_step((span + o.width - 1) / o.width);
}

}  // namespace

int main(int argc, char** argv) {
  timing::Options o = timing::parse_options(argc, argv);
  std::ifstream in(o.trace);
  if (!in) {
    std::fprintf(stderr, "hwbridge-timing: cannot read '%s'\n", o.trace.c_str());
    return 1;
  }
  std::vector<hwsim::TraceEvent> events;
  std::string line;
  while (std::getline(in, line)) {
    hwsim::TraceEvent e = hwsim::parse_event(line);
    if (!e.ev.empty()) events.push_back(std::move(e));
  }
  settle_window(o, events);
  long long columns = (o.to_us - o.from_us + o.resolution_us - 1) / o.resolution_us;
  if (columns > MAX_COLUMNS) {
    std::fprintf(stderr,
                 "hwbridge-timing: %lld columns of %s: narrow the window (--from, --to) or coarsen --resolution\n",
                 columns, timing::time_text(o.resolution_us).c_str());
    return 2;
  }

  std::vector<timing::Signal> signals = timing::signals_of(events, o.lines);
  if (o.events) {
    timing::print_events(events, signals, o);
    std::puts("");
  }
  timing::print_diagram(events, signals, o);
  return 0;
}
