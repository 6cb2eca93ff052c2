// SPDX-License-Identifier: MIT
// hwbridge-timing on any trace: a trace is either refused, naming its file
// and line, or told and drawn, with no fault and no undefined behaviour
// whatever its numbers. An event it takes has the numbers the tool narrows
// to an int whole and in their ranges (the line of a line event named and
// from 0 to 53, its level 0 or 1, every element of a byte array a byte), so
// that nothing is told or drawn wrapped around.
//
// Input: one byte choosing the options (events, bus lanes, lines, window),
// then the trace's text, kept in a memory file. Standard output goes to
// /dev/null; every window chosen fits the columns, so an accepted trace says
// nothing on standard error.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_check.h"
#include "timing.h"

namespace {

int trace_fd = -1;

bool whole_in(const nlohmann::json& v, long long lo, long long hi) {
  if (v.is_number_unsigned()) return v.get<uint64_t>() <= static_cast<uint64_t>(hi);
  return v.is_number_integer() && v.get<long long>() >= lo && v.get<long long>() <= hi;
}

bool drawable(const hwsim::TraceEvent& e) {
  auto has = [&](const char* key, long long lo, long long hi) {
    return e.fields.contains(key) && whole_in(e.fields[key], lo, hi);
  };
  bool line_event = e.ev == "fsel" || e.ev == "pull" || e.ev == "level" || e.ev == "input";
  if (line_event && !has("gpio", 0, 53)) return false;
  if ((e.ev == "level" || e.ev == "input") && !has("v", 0, 1)) return false;
  for (const char* key : {"data", "out", "in"}) {
    if (!e.fields.contains(key)) continue;
    const nlohmann::json& bytes = e.fields[key];
    if (!bytes.is_array()) return false;
    for (const auto& b : bytes) {
      if (!whole_in(b, 0, 255)) return false;
    }
  }
  return e.t_us <= static_cast<uint64_t>(timing::MAX_TIME_US);
}

std::string trace_path() { return "/proc/self/fd/" + std::to_string(trace_fd); }

timing::Options options(uint8_t choice) {
  timing::Options o;
  o.trace = trace_path();
  o.events = (choice & 1) != 0;
  o.buses = (choice & 2) != 0;
  switch ((choice >> 2) & 3) {
    case 1:
      o.from_us = 100;
      o.to_us = 150;
      o.resolution_us = 1;
      break;
    case 2:
      o.end_us = 200;
      o.width = 16;
      break;
    case 3: o.from_us = 1000000; break;
    default: break;
  }
  if ((choice & 16) != 0) o.lines.push_back({true, 2, "button"});
  if ((choice & 32) != 0) o.lines.push_back({false, 21, ""});
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FUZZ_CHECK(std::freopen("/dev/null", "w", stdout) != nullptr);
  trace_fd = memfd_create("trace", 0);
  FUZZ_CHECK(trace_fd >= 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return -1;
  FUZZ_CHECK(ftruncate(trace_fd, 0) == 0);
  FUZZ_CHECK(pwrite(trace_fd, data + 1, size - 1, 0) == static_cast<ssize_t>(size - 1));

  timing::Options o = options(data[0]);
  {
    timing::TraceReader reader(o.trace);
    hwsim::TraceEvent e;
    while (reader.next(e)) FUZZ_CHECK(drawable(e));
    if (!reader.refusal().empty()) {
      FUZZ_CHECK(reader.refusal().rfind(trace_path() + ":", 0) == 0);
      return 0;
    }
  }
  FUZZ_CHECK(timing::run(o) == 0);
  std::fflush(stdout);
  return 0;
}
