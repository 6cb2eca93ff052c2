// SPDX-License-Identifier: MIT
// One event of a virtual board's trace (one JSON object per line), parsed:
// the one form in which the tests and hwbridge-timing read events, from a
// trace file and from the board's memory alike.
#ifndef HWSIM_TRACE_EVENT_H
#define HWSIM_TRACE_EVENT_H

#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

namespace hwsim {

struct TraceEvent {
  uint64_t t_us = 0;
  std::string ev;         // empty for a line that is not an event
  nlohmann::json fields;  // all of them, t_us and ev included

  // A field as a number, a text or an array of numbers: `fallback`, "" or no
  // numbers when the event has no such field of that kind.
  long long num(const char* key, long long fallback = -1) const {
    auto f = fields.find(key);
    return f != fields.end() && f->is_number() ? f->get<long long>() : fallback;
  }
  std::string str(const char* key) const {
    auto f = fields.find(key);
    return f != fields.end() && f->is_string() ? f->get<std::string>() : "";
  }
  std::vector<int> array(const char* key) const {
    std::vector<int> values;
    auto f = fields.find(key);
    if (f == fields.end() || !f->is_array()) return values;
    for (const auto& v : *f) {
      if (v.is_number()) values.push_back(v.get<int>());
    }
    return values;
  }

  friend std::ostream& operator<<(std::ostream& os, const TraceEvent& e) { return os << e.fields.dump(); }
};

// A line that is no JSON object gives an event without kind or fields.
inline TraceEvent parse_event(const std::string& line) {
  TraceEvent e;
  nlohmann::json parsed = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return e;
  e.fields = std::move(parsed);
  auto t = e.fields.find("t_us");
  if (t != e.fields.end() && t->is_number_unsigned()) e.t_us = t->get<uint64_t>();
  e.ev = e.str("ev");
  return e;
}

}  // namespace hwsim

#endif
