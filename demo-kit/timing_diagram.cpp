// timing_diagram: tells the story of a virtual board's trace in the terminal.
//
//   timing_diagram TRACE [--until MS] [--span MS] [--width COLUMNS] [--line LABEL=BCM]...
//
// Prints the run's events in time order (pins made outputs, levels with how
// long each pulse lasted, bytes on the UART, the modem's changes), then a
// timing diagram of the chosen GPIO lines with the UART's traffic beneath.
// Without --line it draws the modem's two lines: board pin 9 (BCM 22) and
// board pin 8 (BCM 27, or BCM 21 when the trace shows a revision-1 board's
// line in use). --until is the end of the run in ms since the board came up
// (default: half a second after the last event); --span draws at least that
// many ms, so that diagrams of several runs share one scale.
//
// The trace is read as the tests read it: one JSON object per line.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "hwsim/trace_event.h"

namespace {

using hwsim::TraceEvent;

// "AT", "OK\r\n": printable bytes as they are, the rest escaped.
std::string quoted(const std::vector<int>& data) {
  std::string s = "\"";
  for (int b : data) {
    char buf[8];
    if (b == '\r') {
      s += "\\r";
    } else if (b == '\n') {
      s += "\\n";
    } else if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      s += static_cast<char>(b);
    } else {
      std::snprintf(buf, sizeof buf, "\\x%02X", b & 0xFF);
      s += buf;
    }
  }
  return s + "\"";
}

struct Signal {
  std::string name;  // "pin 9"
  std::string role;  // "reset", or empty
  int gpio;
  std::vector<std::pair<long long, int>> changes;  // (t_us, level)

  std::string title() const { return role.empty() ? name : name + " (" + role + ")"; }

  int level_at(long long t_us) const {
    int level = 0;
    for (const auto& [t, v] : changes) {
      if (t > t_us) break;
      level = v;
    }
    return level;
  }
};

std::string seconds(long long t_us) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%7.3f s", static_cast<double>(t_us) / 1e6);
  return buf;
}

std::string millis(long long us) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f ms", static_cast<double>(us) / 1e3);
  return buf;
}

const Signal* signal_of(const std::vector<Signal>& signals, int gpio) {
  for (const Signal& s : signals) {
    if (s.gpio == gpio) return &s;
  }
  return nullptr;
}

void print_events(const std::vector<TraceEvent>& entries, std::vector<Signal>& signals) {
  std::vector<long long> rose(signals.size(), -1);
  long long last_fall = -1;  // of any drawn line, for the gap to the next rise
  std::string last_fall_label;
  for (size_t i = 0; i < entries.size(); ++i) {
    const TraceEvent& e = entries[i];
    const auto t_us = static_cast<long long>(e.t_us);  // gaps may come out negative
    std::string what;
    if (e.ev == "fsel") {
      int gpio = static_cast<int>(e.num("gpio"));
      const Signal* s = signal_of(signals, gpio);
      std::string name = s != nullptr ? s->title() : "BCM " + std::to_string(gpio);
      what = name + (e.num("fn") == 1 ? " made an output" : " set to function " + std::to_string(e.num("fn")));
    } else if (e.ev == "level") {
      int gpio = static_cast<int>(e.num("gpio"));
      int v = static_cast<int>(e.num("v"));
      size_t k = 0;
      while (k < signals.size() && signals[k].gpio != gpio) ++k;
      std::string name = k < signals.size() ? signals[k].title() : "BCM " + std::to_string(gpio);
      what = name + (v != 0 ? " high" : " low");
      if (k < signals.size()) {
        signals[k].changes.emplace_back(t_us, v);
        if (v != 0) {
          rose[k] = t_us;
          if (last_fall >= 0) what += "  (" + millis(t_us - last_fall) + " after " + last_fall_label + " fell)";
        } else {
          if (rose[k] >= 0) what += "  (held high " + millis(t_us - rose[k]) + ")";
          last_fall = t_us;
          last_fall_label = signals[k].name;
        }
      }
    } else if (e.ev == "uart_rx") {
      what = "program sent " + quoted(e.array("data"));
      bool answered = i + 1 < entries.size() && entries[i + 1].ev == "uart_tx";
      if (!answered) what += "  (no answer)";
    } else if (e.ev == "uart_tx") {
      what = "modem answered " + quoted(e.array("data"));
    } else if (e.ev == "modem") {
      std::string state = e.str("state"), was = e.str("was"), cause = e.str("cause");
      long long held = e.num("held_us", 0);
      if (cause == "power_key") {
        what = "modem switched " + state + " (power key held " + millis(held) + ")";
      } else if (cause == "reset") {
        what = "modem restarted after a reset pulse of " + millis(held) + (was == state ? "" : ", " + was + " -> " + state);
      } else {
        what = "modem now " + state;
      }
    } else {
      what = e.ev;
    }
    std::printf("  %s  %s\n", seconds(t_us).c_str(), what.c_str());
  }
}

// The lines are drawn up to `until_us`, the end of the run; the axis reaches
// `span_us` when that is longer.
void print_diagram(const std::vector<TraceEvent>& entries, const std::vector<Signal>& signals, long long until_us,
                   long long span_us, int width) {
  static constexpr int STEPS_MS[] = {50, 100, 125, 200, 250, 500, 1000, 2000, 5000};
  long long until_ms = std::max(until_us, span_us) / 1000 + 1;
  int step = STEPS_MS[sizeof STEPS_MS / sizeof STEPS_MS[0] - 1];
  for (int s : STEPS_MS) {
    if (until_ms / s + 1 <= width) {
      step = s;
      break;
    }
  }
  int columns = static_cast<int>(until_ms / step) + 1;
  long long step_us = static_cast<long long>(step) * 1000;
  const int label_w = 22;
  auto row = [&](const std::string& label, const std::string& body) {
    std::printf("  %-*s%s\n", label_w, label.c_str(), body.c_str());
  };

  // Time axis: a mark each second (each 2 or 5 s when columns are coarse).
  int tick_s = step <= 200 ? 1 : step <= 500 ? 2 : 5;
  std::string axis(static_cast<size_t>(columns), ' '), marks(static_cast<size_t>(columns), '.');
  for (int sec = 0; static_cast<long long>(sec) * 1000 < until_ms; sec += tick_s) {
    int c = sec * 1000 / step;
    if (c >= columns) break;
    marks[static_cast<size_t>(c)] = '|';
    std::string text = std::to_string(sec) + "s";
    for (size_t j = 0; j < text.size() && c + static_cast<int>(j) < columns; ++j) axis[c + j] = text[j];
  }
  std::printf("  one column = %d ms\n", step);
  row("", axis);
  row("", marks);

  for (const Signal& s : signals) {
    std::string top(static_cast<size_t>(columns), ' '), bottom(static_cast<size_t>(columns), ' ');
    int prev = 0;
    for (int c = 0; c < columns && c * step_us <= until_us; ++c) {
      int level = s.level_at(c * step_us + step_us / 2);
      if (level != 0) {
        top[c] = '_';
      } else {
        bottom[c] = '_';
      }
      if (c > 0 && level != prev) bottom[c] = '|';
      prev = level;
    }
    row(s.role.empty() ? s.name : s.name + " " + s.role, top);
    row("(BCM " + std::to_string(s.gpio) + ")", bottom);
  }

  std::string sent(static_cast<size_t>(columns), ' '), answered(static_cast<size_t>(columns), ' '),
      modem(static_cast<size_t>(columns), ' ');
  auto put = [&](std::string& line, long long t_us, const std::string& text) {
    // Kept whole: a mark that would run off the end moves left.
    auto c = std::min(static_cast<size_t>(t_us / step_us), line.size() - std::min(line.size(), text.size()));
    for (size_t j = 0; j < text.size() && c + j < line.size(); ++j) line[c + j] = text[j];
  };
  for (const TraceEvent& e : entries) {
    if (e.ev == "uart_rx") put(sent, e.t_us, e.array("data") == std::vector<int>{'A', 'T'} ? "AT" : ">");
    if (e.ev == "uart_tx") put(answered, e.t_us, "OK");
    if (e.ev == "modem") put(modem, e.t_us, e.str("state"));
  }
  row("UART program->modem", sent);
  row("UART modem->program", answered);
  row("modem state", modem);
}

[[noreturn]] void usage() {
  std::fputs("usage: timing_diagram TRACE [--until MS] [--span MS] [--width COLUMNS] [--line LABEL=BCM]...\n",
             stderr);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  long long until_ms = -1, span_ms = 0;
  int width = 64;
  std::vector<Signal> signals;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if ((arg == "--until" || arg == "--span" || arg == "--width" || arg == "--line") && i + 1 < argc) {
      std::string value = argv[++i];
      if (arg == "--until") {
        until_ms = std::atoll(value.c_str());
      } else if (arg == "--span") {
        span_ms = std::atoll(value.c_str());
      } else if (arg == "--width") {
        width = std::max(16, std::atoi(value.c_str()));
      } else {
        size_t eq = value.rfind('=');
        if (eq == std::string::npos) usage();
        signals.push_back(Signal{value.substr(0, eq), "", std::atoi(value.c_str() + eq + 1), {}});
      }
    } else if (path.empty() && arg[0] != '-') {
      path = arg;
    } else {
      usage();
    }
  }
  if (path.empty()) usage();

  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "timing_diagram: cannot read '%s'\n", path.c_str());
    return 1;
  }
  std::vector<TraceEvent> entries;
  std::string line;
  bool line21 = false, line27 = false;
  while (std::getline(in, line)) {
    TraceEvent e = hwsim::parse_event(line);
    if (e.ev.empty()) continue;
    if (e.ev == "fsel" || e.ev == "level") {
      line21 = line21 || e.num("gpio") == 21;
      line27 = line27 || e.num("gpio") == 27;
    }
    entries.push_back(std::move(e));
  }
  if (signals.empty()) {
    int key = line21 && !line27 ? 21 : 27;
    signals.push_back(Signal{"pin 9", "reset", 22, {}});
    signals.push_back(Signal{"pin 8", "power key", key, {}});
  }

  std::puts("  seconds since the board came up:");
  print_events(entries, signals);
  long long last_us = entries.empty() ? 0 : static_cast<long long>(entries.back().t_us);
  long long until_us = until_ms >= 0 ? until_ms * 1000 : last_us + 500000;
  if (until_ms >= 0) std::printf("  %s  program ended\n", seconds(until_us).c_str());
  std::puts("");
  print_diagram(entries, signals, until_us, span_ms * 1000, width);
  return 0;
}
