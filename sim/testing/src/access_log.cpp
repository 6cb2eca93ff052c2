// SPDX-License-Identifier: MIT
// How often each address was read and written through the bus, and the
// sequence of accesses while recording is on: the bus's access observer.
#include <unordered_map>
#include <vector>

#include "board_lock.h"
#include "hwsim/test_api.h"
#include "observers.h"

namespace hwsim {

namespace {

struct AccessLog {
  std::unordered_map<uintptr_t, test::AccessCount> counts;
  bool recording = false;
  std::vector<test::Access> recorded;
};

AccessLog& access_log() {
  static AccessLog* log = new AccessLog;  // never destroyed: peers may still run at exit
  return *log;
}

void log_access(uintptr_t va, bool write, uint32_t value) {
  AccessLog& log = access_log();
  test::AccessCount& c = log.counts[va];
  ++(write ? c.writes : c.reads);
  if (log.recording) log.recorded.push_back(test::Access{va, write, value});
}

// Counting starts as the test program starts, before any register is touched.
const bool logging = (observe_accesses(log_access), true);

}  // namespace

namespace test {

AccessCount accesses_at(const volatile void* addr) {
  std::lock_guard<std::recursive_mutex> guard(board_lock());
  AccessLog& log = access_log();
  auto it = log.counts.find(reinterpret_cast<uintptr_t>(addr));
  return it == log.counts.end() ? AccessCount{} : it->second;
}

void reset_access_counts() {
  std::lock_guard<std::recursive_mutex> guard(board_lock());
  access_log().counts.clear();
}

void record_accesses(bool on) {
  std::lock_guard<std::recursive_mutex> guard(board_lock());
  AccessLog& log = access_log();
  log.recording = on;
  log.recorded.clear();
}

std::vector<Access> recorded_accesses() {
  std::lock_guard<std::recursive_mutex> guard(board_lock());
  return access_log().recorded;
}

std::vector<Access> accesses_during(const std::function<void()>& operation) {
  record_accesses(true);
  operation();
  std::vector<Access> seen = recorded_accesses();
  record_accesses(false);
  return seen;
}

}  // namespace test

}  // namespace hwsim
