// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstdio>

#include "timing.h"

namespace timing {

namespace {

constexpr size_t LABEL_WIDTH = 22;
constexpr long long MIN_TICK_COLUMNS = 10;

void row(const std::string& label, const std::string& body) {
  std::printf("  %-*s%s\n", static_cast<int>(LABEL_WIDTH), label.c_str(), body.c_str());
}

bool on_a_lane(const hwsim::TraceEvent& e) {
  return e.ev == "spi" || e.ev == "i2c" || e.ev == "uart_rx" || e.ev == "uart_tx" || e.ev == "modem";
}

}  // namespace

Diagram::Diagram(const std::vector<Signal>& signals, const Options& options)
    : signals_(signals),
      options_(options),
      columns_(
          static_cast<size_t>((options.to_us - options.from_us + options.resolution_us - 1) / options.resolution_us)),
      before_(signals.size(), 0),
      lines_(signals.size(), std::vector<Column>(columns_)) {}

void Diagram::add(const hwsim::TraceEvent& e) {
  auto t = static_cast<long long>(e.t_us);
  if (is_level(e)) {
    add_level(e, t);
  } else if (options_.buses && on_a_lane(e) && t >= options_.from_us && t < options_.to_us) {
    add_to_lane(e, static_cast<size_t>((t - options_.from_us) / options_.resolution_us));
  }
}

void Diagram::add_level(const hwsim::TraceEvent& e, long long t) {
  auto v = static_cast<signed char>(e.num("v"));
  for (size_t k = 0; k < signals_.size(); ++k) {
    if (signals_[k].bcm != e.num("gpio")) continue;
    if (t < options_.from_us) {
      before_[k] = v;
    } else if (auto c = static_cast<size_t>((t - options_.from_us) / options_.resolution_us); c < columns_) {
      Column& column = lines_[k][c];
      column.edges = static_cast<signed char>(std::min(column.edges + 1, 2));
      column.level = v;
    }
  }
}

void Diagram::Lane::put(size_t column, const std::string& mark) {
  size_t c = std::max(column, free);
  for (size_t j = 0; j < mark.size() && c + j < text.size(); ++j) text[c + j] = mark[j];
  free = std::min(c + mark.size() + 1, text.size());
}

Diagram::Lane& Diagram::lane(const std::string& name) {
  for (auto& [lane_name, lane] : lanes_) {
    if (lane_name == name) return lane;
  }
  lanes_.push_back({name, Lane{std::string(columns_, ' ')}});
  return lanes_.back().second;
}

void Diagram::add_to_lane(const hwsim::TraceEvent& e, size_t c) {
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

// The window's start, then a mark at round times at least ten columns apart,
// each where the label before it has ended.
void Diagram::print_axis() const {
  const Options& o = options_;
  long long step = o.resolution_us;
  long long tick = nice_step(step * MIN_TICK_COLUMNS);
  std::string axis(columns_, ' '), marks(columns_, '.');
  size_t free = 0;
  auto mark = [&](long long t) {
    auto c = static_cast<size_t>((t - o.from_us) / step);
    if (c >= columns_ || c < free) return;
    marks[c] = '|';
    std::string text = time_text(t);
    for (size_t j = 0; j < text.size() && c + j < columns_; ++j) axis[c + j] = text[j];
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
void Diagram::print_signal(size_t k) const {
  const Options& o = options_;
  const Signal& s = signals_[k];
  std::string top(columns_, ' '), bottom(columns_, ' ');
  long long drawn_to = o.end_us >= 0 ? std::min(o.end_us, o.to_us) : o.to_us;
  int level = before_[k];
  for (size_t c = 0; c < columns_; ++c) {
    if (o.from_us + static_cast<long long>(c) * o.resolution_us >= drawn_to) break;
    const Column& column = lines_[k][c];
    if (column.level >= 0) level = column.level;
    (level != 0 ? top : bottom)[c] = '_';
    if (column.edges >= 1) bottom[c] = '|';
    if (column.edges >= 2) top[c] = '|';
  }
  row(s.role.empty() ? s.name : s.name + " " + s.role, top);
  row(s.name.rfind("pin ", 0) == 0 ? "(BCM " + std::to_string(s.bcm) + ")" : "", bottom);
}

void Diagram::print() const {
  print_axis();
  for (size_t k = 0; k < signals_.size(); ++k) print_signal(k);
  for (const auto& [name, lane] : lanes_) row(name, lane.text);
}

}  // namespace timing
