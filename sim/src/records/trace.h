// SPDX-License-Identifier: MIT
// The event log: one JSON object per line, written to the file as it happens
// to HWBRIDGE_SIM_TRACE, and handed to its observer (observers.h).
#ifndef HWSIM_TRACE_H
#define HWSIM_TRACE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace hwsim {

// Builds one event: Event("level").num("gpio", 22).num("v", 1).emit();
class Event {
 public:
  explicit Event(const char* ev);  // stamped with the board clock now
  Event(const char* ev, uint64_t t_us);
  Event& num(const char* key, long long value);
  Event& str(const char* key, const std::string& value);
  Event& flag(const char* key, bool value);
  Event& bytes(const char* key, const uint8_t* data, size_t n);
  // The bytes as a readable text, in the escapes of escaped_text.h, so that
  // any byte keeps the line JSON.
  Event& text(const char* key, const uint8_t* data, size_t n);
  void emit();

 private:
  void key(const char* k);
  std::string ev_;
  std::string json_;
};

}  // namespace hwsim

#endif
