// SPDX-License-Identifier: MIT
// A transfer that went other than its caller asked, though its result stays
// as it always was: said on standard error the first time it happens in the
// process, so a user can see it without being flooded, and traced by the
// virtual board every time.
#ifndef HWBRIDGE_BUS_REPORT_H
#define HWBRIDGE_BUS_REPORT_H

#include <cstdio>

#include "mmio.h"

namespace hwb {

class BusReport {
 public:
  constexpr BusReport(const char* event, const char* message) : event_(event), message_(message) {}

  // Like every transfer, not for two threads at once.
  void happened() {
    bus_note(event_);
    if (said_) return;
    said_ = true;
    std::fputs(message_, stderr);
  }

 private:
  const char* event_;
  const char* message_;
  bool said_ = false;
};

}  // namespace hwb

#endif
