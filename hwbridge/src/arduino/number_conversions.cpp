// SPDX-License-Identifier: MIT
// itoa and its kin on Print's digits, dtostrf on the C library's printf.
#include "hwbridge/arduino/number_conversions.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "hwbridge/arduino/chars.h"
#include "hwbridge/arduino/print_float.h"

namespace hwb::arduino {

namespace {

constexpr int DECIMAL = 10;

char* unsigned_text(unsigned long long value, char* text, int radix) {
  if (radix < 2 || radix > 36) {
    *text = '\0';
    return text;
  }
  std::string digits = number_text(value, radix);
  for (char& c : digits) c = static_cast<char>(toLowerCase(c));
  std::memcpy(text, digits.c_str(), digits.size() + 1);
  return text;
}

template <typename Signed>
char* signed_text(Signed value, char* text, int radix) {
  using Unsigned = std::make_unsigned_t<Signed>;
  if (value >= 0 || radix != DECIMAL) return unsigned_text(static_cast<Unsigned>(value), text, radix);
  *text = '-';
  unsigned_text(Unsigned{0} - static_cast<Unsigned>(value), text + 1, radix);
  return text;
}

}  // namespace

char* itoa(int value, char* text, int radix) { return signed_text(value, text, radix); }
char* ltoa(long value, char* text, int radix) { return signed_text(value, text, radix); }
char* utoa(unsigned int value, char* text, int radix) { return unsigned_text(value, text, radix); }
char* ultoa(unsigned long value, char* text, int radix) { return unsigned_text(value, text, radix); }

char* dtostrf(double value, signed char width, unsigned char prec, char* text) {
  std::sprintf(text, "%*.*f", width, prec, value);
  return text;
}

}  // namespace hwb::arduino
