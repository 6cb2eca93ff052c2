// SPDX-License-Identifier: MIT
// The events the board logged, kept for the test API: its event observer.
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "hwsim/test_api.h"
#include "observers.h"

namespace hwsim {

namespace {

// The latest events only, so that a test that runs for long does not grow
// without end.
constexpr size_t KEPT_EVENTS = 1 << 16;

// An event as written: its kind, to pick by without parsing, and its line.
struct Logged {
  std::string ev;
  std::string json;
};

struct Kept {
  std::mutex lock;
  std::deque<Logged> events;
};

Kept& kept() {
  static Kept* instance = new Kept;  // outlives every thread that still logs at exit
  return *instance;
}

void keep(const std::string& ev, const std::string& json) {
  Kept& k = kept();
  std::lock_guard<std::mutex> guard(k.lock);
  if (k.events.size() == KEPT_EVENTS) k.events.pop_front();
  k.events.push_back(Logged{ev, json});
}

// Kept from the test program's start, before the board logs anything.
const bool keeping = (observe_events(keep), true);

// The events of kind `*ev`, or all of them; parsed outside the lock, so that
// the board goes on logging meanwhile.
std::vector<TraceEvent> parsed_events(const std::string* ev) {
  std::vector<Logged> picked;
  {
    Kept& k = kept();
    std::lock_guard<std::mutex> guard(k.lock);
    for (const Logged& e : k.events) {
      if (ev == nullptr || e.ev == *ev) picked.push_back(e);
    }
  }
  std::vector<TraceEvent> parsed;
  for (const Logged& e : picked) parsed.push_back(parse_event(e.json));
  return parsed;
}

}  // namespace

namespace test {

std::vector<TraceEvent> events() { return parsed_events(nullptr); }

std::vector<TraceEvent> events(const std::string& ev) { return parsed_events(&ev); }

void clear_events() {
  Kept& k = kept();
  std::lock_guard<std::mutex> guard(k.lock);
  k.events.clear();
}

}  // namespace test

}  // namespace hwsim
