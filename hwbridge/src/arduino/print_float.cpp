// SPDX-License-Identifier: MIT
// Print's number renderings: the sketch's Serial and String both use these,
// so that a value reads the same on the port and in a String.
#include "hwbridge/arduino/print_float.h"

#include <cmath>
#include <cstdint>

namespace hwb::arduino {

namespace {

// The largest float below 2^32: the integer part must fit 32 bits.
constexpr double FLOAT_LIMIT = 4294967040.0;

}  // namespace

std::string float_text(double value, int digits) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return "inf";
  if (value > FLOAT_LIMIT || value < -FLOAT_LIMIT) return "ovf";

  auto places = static_cast<uint8_t>(digits);
  std::string text;
  // -0.0 is not below 0: it prints without a sign, as on an Arduino.
  if (value < 0.0) {
    text += '-';
    value = -value;
  }
  double rounding = 0.5;
  for (unsigned i = 0; i < places; ++i) rounding /= 10.0;
  value += rounding;

  auto whole = static_cast<uint32_t>(value);
  double remainder = value - whole;
  text += std::to_string(whole);
  if (places > 0) text += '.';
  for (unsigned i = 0; i < places; ++i) {
    remainder *= 10.0;
    auto digit = static_cast<unsigned>(remainder);
    text += static_cast<char>('0' + digit);
    remainder -= digit;
  }
  return text;
}

std::string number_text(unsigned long long value, int base) {
  unsigned b = static_cast<uint8_t>(base);
  if (b < 2) b = 10;
  std::string reversed;
  do {
    auto digit = static_cast<unsigned>(value % b);
    reversed += static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
    value /= b;
  } while (value != 0);
  return std::string(reversed.rbegin(), reversed.rend());
}

}  // namespace hwb::arduino
