// SPDX-License-Identifier: MIT
// hwbridge-timing on any trace: a trace is either refused, naming its file
// and line, or told and drawn, with no fault and no undefined behaviour
// whatever its numbers.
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
    while (reader.next(e)) {
    }
    if (!reader.refusal().empty()) {
      FUZZ_CHECK(reader.refusal().rfind(trace_path() + ":", 0) == 0);
      return 0;
    }
  }
  FUZZ_CHECK(timing::run(o) == 0);
  std::fflush(stdout);
  return 0;
}
