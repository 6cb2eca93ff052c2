// SPDX-License-Identifier: MIT
// The core's calls that are more than a template: map and random numbers.
#include "hwbridge/arduino/core_math.h"

#include <cstdlib>

namespace hwb::arduino {

long map(long x, long inMin, long inMax, long outMin, long outMax) {
  if (inMax == inMin) return outMin;
  return (x - inMin) * (outMax - outMin) / (inMax - inMin) + outMin;
}

// A negative bound draws from [0, -howBig): C's % keeps the draw's sign.
long random(long howBig) {
  if (howBig == 0) return 0;
  return ::random() % howBig;
}

long random(long howSmall, long howBig) {
  if (howSmall >= howBig) return howSmall;
  return random(howBig - howSmall) + howSmall;
}

void randomSeed(unsigned long seed) {
  if (seed != 0) ::srandom(static_cast<unsigned>(seed));
}

}  // namespace hwb::arduino
