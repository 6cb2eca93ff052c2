// SPDX-License-Identifier: MIT
// Print's texts for numbers: values with a point and integers in a base.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "hwbridge/arduino/print_float.h"

namespace {

using hwb::arduino::float_text;
using hwb::arduino::number_text;

struct FloatCase {
  double value;
  int digits;
  std::string text;
};

constexpr double INF = std::numeric_limits<double>::infinity();

TEST(ArduinoFloatText, RendersAsPrintDoes) {
  const FloatCase cases[] = {
      {0.0, 2, "0.00"},
      {-0.0, 2, "0.00"},  // not below zero: no sign
      {-0.001, 2, "-0.00"},
      {3.14159, 3, "3.142"},
      {-1.5, 1, "-1.5"},
      {123.456, 1, "123.5"},
      // Half up at the last place, added in binary: 2.5 -> 3 (printf: 2),
      // 9.995 -> 10.00 (printf: 9.99), 1.005 stays below (1.00499...).
      {2.5, 0, "3"},
      {0.5, 0, "1"},
      {-2.5, 0, "-3"},
      {9.995, 2, "10.00"},
      {1.005, 2, "1.00"},
      {0.1, 10, "0.1000000000"},
      // The integer part must fit 32 bits: the largest float below 2^32.
      {4294967040.0, 0, "4294967040"},
      {4294967040.0, 2, "4294967040.00"},
      {4294967041.0, 0, "ovf"},
      {1e10, 2, "ovf"},
      {-1e10, 2, "ovf"},
      {std::nan(""), 2, "nan"},
      {INF, 2, "inf"},
      {-INF, 2, "inf"},
      // The count is a byte: 256 is none.
      {2.5, 256, "3"},
  };
  for (const auto& c : cases) EXPECT_EQ(float_text(c.value, c.digits), c.text) << c.value << " with " << c.digits;
}

TEST(ArduinoFloatText, ManyPlacesAndACountOfMinusOne) {
  EXPECT_EQ(float_text(1.0, 20), "1." + std::string(20, '0'));
  EXPECT_EQ(float_text(1.0, -1), "1." + std::string(255, '0'));
}

TEST(ArduinoNumberText, DigitsInEachBase) {
  const struct {
    unsigned long long value;
    int base;
    const char* text;
  } cases[] = {
      {0, 2, "0"},
      {5, 2, "101"},
      {8, 8, "10"},
      {255, 16, "FF"},
      {35, 36, "Z"},
      {4294967295ULL, 10, "4294967295"},
      {ULLONG_MAX, 16, "FFFFFFFFFFFFFFFF"},
      // Below 2 counts as 10; the base is taken as a byte.
      {42, 0, "42"},
      {42, 1, "42"},
      {255, 256 + 16, "FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_text(c.value, c.base), c.text) << c.value << " in " << c.base;
}

}  // namespace
