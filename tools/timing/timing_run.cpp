// SPDX-License-Identifier: MIT
// The trace is gone through twice and never held: first for what the whole
// of it decides (the board's revision, the lines to draw, its end), then to
// tell its events and keep what the diagram's window shows. The tool's
// memory follows the window, not the trace.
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

bool on_a_lane(const hwsim::TraceEvent& e) {
  return e.ev == "spi" || e.ev == "i2c" || e.ev == "uart_rx" || e.ev == "uart_tx" || e.ev == "modem";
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

  // Each drawn line's changes in the columns, after the last one before
  // them (its level as the window opens); the lanes' events in the window.
  long long columns_end = o.from_us + columns * o.resolution_us;
  std::vector<Signal> signals = signals_of(summary, o.lines);
  std::vector<std::pair<long long, int>> before(signals.size(), {-1, 0});
  std::vector<hwsim::TraceEvent> bus_events;
  std::optional<Story> story;
  if (o.events) story.emplace(signals, o, summary.revision());
  trace.rewind();
  while (trace.next(e)) {
    if (story) story->tell(e);
    auto t = static_cast<long long>(e.t_us);
    if (is_level(e)) {
      for (size_t k = 0; k < signals.size(); ++k) {
        if (signals[k].bcm != e.num("gpio")) continue;
        std::pair<long long, int> change{t, static_cast<int>(e.num("v"))};
        if (t < o.from_us) {
          before[k] = change;
        } else if (t < columns_end) {
          signals[k].changes.push_back(change);
        }
      }
    } else if (o.buses && on_a_lane(e) && t >= o.from_us && t < o.to_us) {
      bus_events.push_back(std::move(e));
    }
  }
  if (!trace.refusal().empty()) return refused(trace);
  for (size_t k = 0; k < signals.size(); ++k) {
    if (before[k].first >= 0) signals[k].changes.insert(signals[k].changes.begin(), before[k]);
  }
  if (story) {
    story->finish();
    std::puts("");
  }
  print_diagram(bus_events, signals, o);
  return 0;
}

}  // namespace timing
