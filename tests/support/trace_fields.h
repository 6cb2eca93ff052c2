// SPDX-License-Identifier: MIT
// Comparing trace events by the fields a test is about, so that a field added
// to an event later changes no test.
#ifndef HWBRIDGE_TEST_TRACE_FIELDS_H
#define HWBRIDGE_TEST_TRACE_FIELDS_H

#include <string>
#include <vector>

#include "hwsim/trace_event.h"

namespace hwbtest {

using Json = nlohmann::json;

// The event's fields of these names, those it has.
inline Json fields(const hwsim::TraceEvent& e, const std::vector<std::string>& keys) {
  Json picked = Json::object();
  for (const std::string& key : keys) {
    auto f = e.fields.find(key);
    if (f != e.fields.end()) picked[key] = *f;
  }
  return picked;
}

}  // namespace hwbtest

#endif
