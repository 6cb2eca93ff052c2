// SPDX-License-Identifier: MIT
// Print's texts for numbers: values with a point and integers in a base;
// and the C library's conversions an Uno has beside them.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "hwbridge/arduino/number_conversions.h"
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

TEST(ArduinoNumberConversions, ItoaAndItsKin) {
  using namespace hwb::arduino;
  char text[72];
  const struct {
    const char* call;
    char* (*convert)(char*);
    std::string text;
  } cases[] = {
      {"itoa(-42, 10)", [](char* t) { return itoa(-42, t, 10); }, "-42"},
      {"itoa(INT_MIN, 10)", [](char* t) { return itoa(INT_MIN, t, 10); }, "-2147483648"},
      // Lower-case letters; a minus sign in base 10 only.
      {"itoa(255, 16)", [](char* t) { return itoa(255, t, 16); }, "ff"},
      {"itoa(-1, 16)", [](char* t) { return itoa(-1, t, 16); }, "ffffffff"},
      {"itoa(35, 36)", [](char* t) { return itoa(35, t, 36); }, "z"},
      {"itoa(5, 2)", [](char* t) { return itoa(5, t, 2); }, "101"},
      {"itoa(0, 8)", [](char* t) { return itoa(0, t, 8); }, "0"},
      {"itoa(5, 1)", [](char* t) { return itoa(5, t, 1); }, ""},
      {"itoa(5, 37)", [](char* t) { return itoa(5, t, 37); }, ""},
      {"ltoa(LONG_MIN, 10)", [](char* t) { return ltoa(LONG_MIN, t, 10); }, std::to_string(LONG_MIN)},
      {"ltoa(-2, 2)", [](char* t) { return ltoa(-2, t, 2); }, std::string(sizeof(long) * CHAR_BIT - 1, '1') + "0"},
      {"utoa(UINT_MAX, 10)", [](char* t) { return utoa(UINT_MAX, t, 10); }, "4294967295"},
      {"ultoa(ULONG_MAX, 10)", [](char* t) { return ultoa(ULONG_MAX, t, 10); }, std::to_string(ULONG_MAX)},
  };
  for (const auto& c : cases) {
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(c.convert(text), text) << c.call;
    EXPECT_EQ(std::string(text), c.text) << c.call;
  }
}

TEST(ArduinoNumberConversions, DtostrfAlignsInItsWidth) {
  using hwb::arduino::dtostrf;
  char text[32];
  const struct {
    double value;
    int width, prec;
    const char* text;
  } cases[] = {
      {3.14159, 7, 2, "   3.14"},  {-3.14159, 7, 2, "  -3.14"},
      {3.14159, -7, 2, "3.14   "}, {2.5, 1, 0, "2"},  // printf's rounding, to even
      {1234.5, 3, 1, "1234.5"},    {0.0, 0, 3, "0.000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dtostrf(c.value, static_cast<signed char>(c.width), static_cast<unsigned char>(c.prec), text), text);
    EXPECT_STREQ(text, c.text) << c.value << " " << c.width << " " << c.prec;
  }
}

}  // namespace
