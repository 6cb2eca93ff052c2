// SPDX-License-Identifier: MIT
// The GSM modem as modem_on and modem_off see it: where it is wired, the
// probe and the two pulses. Each tool's main is the sequence of these steps.
#pragma once

#include <cstdio>

#include "hwbridge.h"

inline int resetModulePin = 9;  // board pin wired to the modem's reset line
inline int onModulePin = 8;     // board pin wired to the modem's power key

// Each word goes out as it happens, also when standard output is a pipe.
inline void say(const char* word) {
  std::puts(word);
  std::fflush(stdout);
}

// Sends the bare probe and gives the modem a second. Any byte waiting counts
// as an answer, whatever it is.
inline bool modemAnswers() {
  Serial.print("AT");
  delay(1000);
  return Serial.available() > 0;
}

inline void resetModule() {
  digitalWrite(resetModulePin, 1);
  delay(500);
  digitalWrite(resetModulePin, 0);
  delay(100);
}

// The power key toggles: the same press switches the modem on or off.
inline void pressPowerKey() {
  digitalWrite(onModulePin, 1);
  delay(2000);
  digitalWrite(onModulePin, 0);
}
