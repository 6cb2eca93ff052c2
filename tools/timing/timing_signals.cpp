// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstdio>

#include "hwsim/header_pins.h"
#include "timing.h"

namespace timing {

bool is_level(const hwsim::TraceEvent& e) { return e.ev == "level" || e.ev == "input"; }

void TraceSummary::add(const hwsim::TraceEvent& e) {
  last_us = static_cast<long long>(e.t_us);
  if (e.ev != "fsel" && !is_level(e)) return;
  line21 = line21 || e.num("gpio") == 21;
  line27 = line27 || e.num("gpio") == 27;
  if ((e.ev == "fsel" && e.num("fn") == 1) || is_level(e)) driven.insert(static_cast<int>(e.num("gpio")));
}

// A revision-1 board has board pin 8 on line 21: the trace shows which one
// the program used.
int TraceSummary::revision() const { return line21 && !line27 ? 1 : 2; }

std::string line_name(int bcm, int revision) {
  for (int pin = 0; pin < hwsim::HEADER_PINS; ++pin) {
    if (hwsim::header_line(pin, revision) == bcm) return "pin " + std::to_string(pin);
  }
  return "BCM " + std::to_string(bcm);
}

namespace {

Signal signal_for(int bcm, const std::string& role, int revision) {
  return Signal{line_name(bcm, revision), role, bcm};
}

}  // namespace

std::vector<Signal> signals_of(const TraceSummary& summary, const std::vector<LineChoice>& lines) {
  int revision = summary.revision();
  std::vector<Signal> signals;
  if (lines.empty()) {
    for (int bcm : summary.driven) signals.push_back(signal_for(bcm, "", revision));
  }
  for (const LineChoice& c : lines) {
    int bcm = c.board_pin ? hwsim::header_line(c.number, revision) : c.number;
    signals.push_back(signal_for(bcm, c.role, revision));
  }
  return signals;
}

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

std::string hex_bytes(const std::vector<int>& data) {
  std::string s;
  for (int b : data) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", b & 0xFF);
    s += (s.empty() ? "" : " ") + std::string(buf);
  }
  return s;
}

}  // namespace timing
