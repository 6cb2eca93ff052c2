// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstdio>
#include <map>

#include "timing.h"

namespace timing {

namespace {

constexpr size_t LABEL_WIDTH = 22;
constexpr long long MIN_TICK_COLUMNS = 10;

void row(const std::string& label, const std::string& body) {
  std::printf("  %-*s%s\n", static_cast<int>(LABEL_WIDTH), label.c_str(), body.c_str());
}

// The window's start, then a mark at round times at least ten columns apart,
// each where the label before it has ended.
void print_axis(const Options& o, size_t columns) {
  long long step = o.resolution_us;
  long long tick = nice_step(step * MIN_TICK_COLUMNS);
  std::string axis(columns, ' '), marks(columns, '.');
  size_t free = 0;
  auto mark = [&](long long t) {
    auto c = static_cast<size_t>((t - o.from_us) / step);
    if (c >= columns || c < free) return;
    marks[c] = '|';
    std::string text = time_text(t);
    for (size_t j = 0; j < text.size() && c + j < columns; ++j) axis[c + j] = text[j];
    free = c + text.size() + 1;
  };
  mark(o.from_us);
  for (long long t = (o.from_us / tick + 1) * tick; t < o.to_us; t += tick) mark(t);
  std::printf("  one column = %s\n", time_text(step).c_str());
  row("", axis);
  row("", marks);
}

// Each column shows the level at its end; '|' below marks an edge in it,
// '|' above and below more than one.
void print_signal(const Signal& s, const Options& o, size_t columns) {
  std::string top(columns, ' '), bottom(columns, ' ');
  long long drawn_to = o.end_us >= 0 ? std::min(o.end_us, o.to_us) : o.to_us;
  for (size_t c = 0; c < columns; ++c) {
    long long begin = o.from_us + static_cast<long long>(c) * o.resolution_us;
    long long end = begin + o.resolution_us;
    if (begin >= drawn_to) break;
    int edges = 0;
    for (const auto& change : s.changes) edges += change.first >= begin && change.first < end ? 1 : 0;
    bool high = s.level_at(end - 1) != 0;
    (high ? top : bottom)[c] = '_';
    if (edges >= 1) bottom[c] = '|';
    if (edges >= 2) top[c] = '|';
  }
  row(s.role.empty() ? s.name : s.name + " " + s.role, top);
  row(s.name.rfind("pin ", 0) == 0 ? "(BCM " + std::to_string(s.bcm) + ")" : "", bottom);
}

// A lane's marks, each at its event's column or, when the one before is
// still there, a space after it; cut at the lane's end.
struct Lane {
  std::string text;
  size_t free = 0;

  void put(size_t column, const std::string& mark) {
    size_t c = std::max(column, free);
    for (size_t j = 0; j < mark.size() && c + j < text.size(); ++j) text[c + j] = mark[j];
    free = c + mark.size() + 1;
  }
};

void print_lanes(const std::vector<hwsim::TraceEvent>& events, const Options& o, size_t columns) {
  std::map<std::string, Lane> lanes;
  std::vector<std::string> order;  // of first use
  auto lane = [&](const std::string& name) -> Lane& {
    if (lanes.count(name) == 0) order.push_back(name);
    return lanes.emplace(name, Lane{std::string(columns, ' ')}).first->second;
  };
  for (const auto& e : events) {
    auto t = static_cast<long long>(e.t_us);
    if (t < o.from_us || t >= o.to_us) continue;
    auto c = static_cast<size_t>((t - o.from_us) / o.resolution_us);
    if (e.ev == "spi") {
      std::string cs = "SPI CE" + std::to_string(e.num("cs"));
      lane(cs + " out").put(c, hex_bytes(e.array("out")));
      lane(cs + " in").put(c, hex_bytes(e.array("in")));
    } else if (e.ev == "i2c") {
      char addr[8];
      std::snprintf(addr, sizeof addr, "%02llX", e.num("addr"));
      std::string text = (e.str("dir") == "r" ? "R" : "W") + std::string(addr);
      std::vector<int> data = e.array("data");
      if (e.num("result") == 1) text += " nack";
      if (!data.empty()) text += " " + hex_bytes(data);
      lane("I2C").put(c, text);
    } else if (e.ev == "uart_rx") {
      lane("UART program->far").put(c, quoted(e.array("data")));
    } else if (e.ev == "uart_tx") {
      lane("UART far->program").put(c, quoted(e.array("data")));
    } else if (e.ev == "modem") {
      lane("modem state").put(c, e.str("state"));
    }
  }
  for (const std::string& name : order) row(name, lanes[name].text);
}

}  // namespace

void print_diagram(const std::vector<hwsim::TraceEvent>& events, const std::vector<Signal>& signals, const Options& o) {
  auto columns = static_cast<size_t>((o.to_us - o.from_us + o.resolution_us - 1) / o.resolution_us);
  print_axis(o, columns);
  for (const Signal& s : signals) print_signal(s, o, columns);
  if (o.buses) print_lanes(events, o, columns);
}

}  // namespace timing
