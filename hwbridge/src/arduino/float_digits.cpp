// SPDX-License-Identifier: MIT
#include "arduino/float_digits.h"

#include <cstdio>

namespace hwb {
namespace arduino {

std::string float_digits(double value, int digits) {
  if (digits < 0) digits = 0;
  char text[64];
  int length = std::snprintf(text, sizeof text, "%.*f", digits, value);
  return length > 0 && static_cast<size_t>(length) < sizeof text ? std::string(text, static_cast<size_t>(length))
                                                                 : std::string("ovf");
}

}  // namespace arduino
}  // namespace hwb
