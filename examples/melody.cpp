// SPDX-License-Identifier: MIT
// A short tune on a piezo buzzer on board pin 9: each note a tone of its
// length, a pause of a third of it after. Board pin 9 (BCM 22) has no PWM
// channel, so a thread of the library's toggles it. Wiring: board pin 9 to
// the buzzer, its other lead to ground.
#include <cstdio>

#include "hwbridge.h"

const int buzzerPin = 9;

struct Note {
  const char* name;
  unsigned hz;  // 0: a rest
  unsigned ms;
};

const Note tune[] = {{"C4", 262, 250}, {"G3", 196, 125}, {"G3", 196, 125}, {"A3", 220, 250},
                     {"G3", 196, 250}, {"rest", 0, 250}, {"B3", 247, 250}, {"C4", 262, 250}};

int main() {
  for (const Note& note : tune) {
    std::printf("%-4s %3u Hz %u ms\n", note.name, note.hz, note.ms);
    if (note.hz != 0) tone(buzzerPin, note.hz, note.ms);
    delay(static_cast<long>(note.ms * 4 / 3));
    noTone(buzzerPin);
  }
  return 0;
}
