// SPDX-License-Identifier: MIT
// The trace is gone through twice and never held: first for what the whole
// of it decides (the board's revision, the lines to draw, its end), then to
// tell its events and draw those of the window into the diagram's columns.
// The tool's memory follows the columns, not the trace or the window.
#include <algorithm>
#include <cstdio>
#include <optional>

#include "timing.h"

namespace timing {

namespace {

constexpr long long MAX_COLUMNS = 2000;

// The window's end and the resolution, where the command line leaves them open.
void settle_window(Options& o, long long last_us) {
  if (o.to_us < 0) {
    long long last = std::max(last_us, 0LL);
    o.to_us = o.end_us >= 0 ? o.end_us : last + std::max(1LL, (last - o.from_us) / 16);
    o.to_us = std::max(o.to_us, o.from_us + 1);
  }
  long long span = o.to_us - o.from_us;
  if (o.resolution_us == 0) o.resolution_us = nice_step((span + o.width - 1) / o.width);
}

int refused(const TraceReader& trace) {
  std::fprintf(stderr, "hwbridge-timing: %s\n", trace.refusal().c_str());
  return 1;
}

}  // namespace

int run(Options o) {
  TraceReader trace(o.trace);
  TraceSummary summary;
  hwsim::TraceEvent e;
  while (trace.next(e)) summary.add(e);
  if (!trace.refusal().empty()) return refused(trace);

  settle_window(o, summary.last_us);
  long long columns = (o.to_us - o.from_us + o.resolution_us - 1) / o.resolution_us;
  if (columns > MAX_COLUMNS) {
    std::fprintf(stderr,
                 "hwbridge-timing: %lld columns of %s: narrow the window (--from, --to) or coarsen --resolution\n",
                 columns, time_text(o.resolution_us).c_str());
    return 2;
  }

  std::vector<Signal> signals = signals_of(summary, o.lines);
  Diagram diagram(signals, o);
  std::optional<Story> story;
  if (o.events) story.emplace(signals, o, summary.revision());
  trace.rewind();
  while (trace.next(e)) {
    if (story) story->tell(e);
    diagram.add(e);
  }
  if (!trace.refusal().empty()) return refused(trace);
  if (story) {
    story->finish();
    std::puts("");
  }
  diagram.print();
  return 0;
}

}  // namespace timing
