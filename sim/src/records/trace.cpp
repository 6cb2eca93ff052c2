// SPDX-License-Identifier: MIT
#include "records/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>

#include "board_clock.h"
#include "board_lock.h"
#include "bring_up_parts.h"
#include "escaped_text.h"
#include "hwsim/bus.h"
#include "observers.h"
#include "records/record_file.h"

namespace hwsim {

namespace {

// fd is -1 while there is no file to write, both before open_trace and after a failed write; the
// observer does not depend on it.
struct Log {
  std::mutex lock;
  int fd = -1;
  std::string path;
  EventObserver observer = nullptr;
};

Log& log() {
  static Log* instance = new Log;  // outlives every thread that still logs at exit
  return *instance;
}

}  // namespace

void open_trace(const std::string& path) {
  if (path.empty()) return;
  log().fd = open_record("HWBRIDGE_SIM_TRACE", path, O_APPEND);
  log().path = path;
}

int trace_descriptor() { return log().fd; }

Event::Event(const char* ev) : Event(ev, now_us()) {}

// The object stays open here, as in {"t_us":5,"ev":"level", until emit closes it. The kind and the
// keys go in unescaped, so they must need no JSON escaping.
Event::Event(const char* ev, uint64_t t_us) : ev_(ev) {
  json_ = "{\"t_us\":" + std::to_string(t_us) + ",\"ev\":\"" + ev + "\"";
}

// The comma can always come first because the constructor has already written two members.
void Event::key(const char* k) {
  json_ += ",\"";
  json_ += k;
  json_ += "\":";
}

Event& Event::num(const char* k, long long value) {
  key(k);
  json_ += std::to_string(value);
  return *this;
}

Event& Event::str(const char* k, const std::string& value) {
  return text(k, reinterpret_cast<const uint8_t*>(value.data()), value.size());
}

Event& Event::text(const char* k, const uint8_t* data, size_t n) {
  key(k);
  json_ += '"';
  append_escaped(json_, reinterpret_cast<const char*>(data), n, '"');
  json_ += '"';
  return *this;
}

Event& Event::flag(const char* k, bool value) {
  key(k);
  json_ += value ? "true" : "false";
  return *this;
}

Event& Event::bytes(const char* k, const uint8_t* data, size_t n) {
  key(k);
  json_ += '[';
  for (size_t i = 0; i < n; ++i) {
    if (i != 0) json_ += ',';
    json_ += std::to_string(data[i]);
  }
  json_ += ']';
  return *this;
}

void Event::emit() {
  json_ += '}';
  Log& l = log();
  std::lock_guard<std::mutex> guard(l.lock);
  // One write per line, so that each event lands whole. A file that stops
  // taking lines is left alone; the program goes on.
  if (l.fd >= 0 && !write_record(l.fd, json_ + '\n', "HWBRIDGE_SIM_TRACE", l.path)) {
    ::close(l.fd);
    l.fd = -1;
  }
  if (l.observer != nullptr) l.observer(ev_, json_);
}

void observe_events(EventObserver observer) {
  Log& l = log();
  std::lock_guard<std::mutex> guard(l.lock);
  l.observer = observer;
}

// What the library says of its bus (hwsim/bus.h), in order with the bus's
// own events.
void bus_note(const char* event) {
  // Taken before the event is built, so its time stamp and its place in the log agree. The lock is
  // recursive, so a caller may already hold it.
  std::lock_guard<std::recursive_mutex> guard(board_lock());
  Event(event).emit();
}

}  // namespace hwsim
