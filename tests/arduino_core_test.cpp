// SPDX-License-Identifier: MIT
// The core's helpers as a sketch sees them: the standard headers a sketch
// gets for free come after them here, and must still compile and mean
// what they mean (a macro min or abs would break <algorithm>, <cstdlib>).
// clang-format off: the order is the point.
#include "hwbridge/arduino/chars.h"
#include "hwbridge/arduino/core_math.h"
#include "hwbridge/arduino/string.h"
// clang-format on

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

// As <Arduino.h> brings them in.
using namespace hwb::arduino;

namespace {

TEST(ArduinoMath, MapIsArduinosIntegerFormula) {
  const struct {
    long x, inMin, inMax, outMin, outMax, mapped;
  } cases[] = {
      {5, 0, 10, 0, 100, 50},
      {512, 0, 1023, 0, 255, 127},
      // 6.67 truncated, not rounded; -3.33 toward zero.
      {2, 0, 3, 0, 10, 6},
      {1, 0, 3, 0, -10, -3},
      // Outside the range stays outside.
      {-3, 0, 10, 0, 100, -30},
      {15, 0, 10, 0, 100, 150},
      // Reversed and negative ranges.
      {5, 0, 10, 10, 0, 5},
      {3, 10, 0, 0, 100, 70},
      {-5, -10, 0, -100, 100, 0},
      // An empty input range: outMin, no division by zero.
      {7, 5, 5, 0, 100, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(map(c.x, c.inMin, c.inMax, c.outMin, c.outMax), c.mapped)
        << "map(" << c.x << ", " << c.inMin << ", " << c.inMax << ", " << c.outMin << ", " << c.outMax << ")";
}

TEST(ArduinoMath, MinMaxAbsConstrainSq) {
  EXPECT_EQ(min(3, 7), 3);
  EXPECT_EQ(max(3, 7), 7);
  // The common type of the two, as the macros give it.
  EXPECT_EQ(min(3, 2.5), 2.5);
  static_assert(std::is_same_v<decltype(max('a', 98)), int>);
  static_assert(std::is_same_v<decltype(constrain(300, 0, 255L)), long>);
  EXPECT_EQ(abs(-3), 3);
  EXPECT_EQ(abs(-2.5), 2.5);
  EXPECT_EQ(abs(-2.5f), 2.5f);
  EXPECT_EQ(abs(static_cast<int8_t>(-8)), 8);
  EXPECT_EQ(constrain(5, 0, 10), 5);
  EXPECT_EQ(constrain(-1, 0, 10), 0);
  EXPECT_EQ(constrain(11, 0, 10), 10);
  EXPECT_EQ(constrain(2.5, 0.0, 1.0), 1.0);
  EXPECT_EQ(sq(-3), 9);
  EXPECT_EQ(sq(1.5), 2.25);
  EXPECT_DOUBLE_EQ(radians(180), PI);
  EXPECT_DOUBLE_EQ(degrees(HALF_PI), 90.0);
  // Each argument is evaluated once, unlike Arduino's macros.
  int i = 0;
  EXPECT_EQ(sq(i++), 0);
  EXPECT_EQ(min(i++, 10), 1);
  EXPECT_EQ(i, 2);
  // round is the C library's: half away from zero.
  EXPECT_EQ(round(2.5), 3.0);
  EXPECT_EQ(round(-2.5), -3.0);
}

// Beside the standard's names, with and without `using namespace std;`.
TEST(ArduinoMath, BesideTheStandardLibrary) {
  EXPECT_EQ(std::min(4, 2), 2);
  EXPECT_EQ(std::abs(-4L), 4L);
  EXPECT_EQ(std::max({1, 5, 3}), 5);
  EXPECT_EQ(::abs(-2.5), 2.5);
  using namespace std;
  EXPECT_EQ(min(4, 2), 2);
  EXPECT_EQ(max(4L, 2L), 4L);
  EXPECT_EQ(min(4, 2.5), 2.5);
  EXPECT_EQ(abs(-4.5), 4.5);
  EXPECT_EQ(sqrt(16.0), 4.0);
}

TEST(ArduinoMath, Bits) {
  EXPECT_EQ(bitRead(0b1010, 1), 1);
  EXPECT_EQ(bitRead(0b1010, 0), 0);
  uint32_t value = 0;
  bitSet(value, 3);
  EXPECT_EQ(value, 8U);
  bitSet(value, 31);
  EXPECT_EQ(value, 0x80000008U);
  bitClear(value, 3);
  EXPECT_EQ(value, 0x80000000U);
  bitWrite(value, 0, 1);
  bitWrite(value, 31, 0);
  EXPECT_EQ(value, 1U);
  bitToggle(value, 0);
  EXPECT_EQ(value, 0U);
  EXPECT_EQ(bit(31), 0x80000000UL);
  EXPECT_EQ(_BV(3), 8);
  EXPECT_EQ(highByte(0x1234), 0x12);
  EXPECT_EQ(lowByte(0x1234), 0x34);
  EXPECT_EQ(word(0x12, 0x34), 0x1234);
  word w = word(0xAB, 0xCD);
  EXPECT_EQ(w, 0xABCD);
  static_assert(sizeof(word) == 2);
}

TEST(ArduinoMath, RandomBounds) {
  randomSeed(42);
  bool seen[10] = {};
  bool lowest = false, highest = false;
  for (int draw = 0; draw < 2000; ++draw) {
    long r = random(10);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 10);
    seen[r] = true;
    long s = random(-5, 5);
    ASSERT_GE(s, -5);
    ASSERT_LT(s, 5);
    lowest |= s == -5;
    highest |= s == 4;
  }
  EXPECT_TRUE(std::all_of(std::begin(seen), std::end(seen), [](bool b) { return b; }));
  EXPECT_TRUE(lowest && highest);
  EXPECT_EQ(random(0), 0);
  EXPECT_EQ(random(5, 5), 5);
  EXPECT_EQ(random(7, 3), 7);
  long negative = random(-10);
  EXPECT_TRUE(negative >= 0 && negative < 10) << negative;
}

// A seed repeats its sequence; seed 0 leaves the sequence running.
TEST(ArduinoMath, RandomSeed) {
  randomSeed(7);
  long first = random(1000000);
  long second = random(1000000);
  randomSeed(7);
  EXPECT_EQ(random(1000000), first);
  randomSeed(0);
  EXPECT_EQ(random(1000000), second);
}

TEST(ArduinoFlash, TextsAndTables) {
  static const uint16_t table[] PROGMEM = {0x1234, 0xBEEF};
  static const char text[] PROGMEM = "stored";
  EXPECT_EQ(pgm_read_word(&table[1]), 0xBEEF);
  EXPECT_EQ(pgm_read_byte(&text[1]), 't');
  EXPECT_EQ(pgm_read_byte_near(text), 's');
  char copy[8];
  strcpy_P(copy, text);
  EXPECT_STREQ(copy, "stored");
  EXPECT_EQ(strlen_P(text), 6U);
  const __FlashStringHelper* flash = F("flash");
  EXPECT_STREQ(reinterpret_cast<const char*>(flash), "flash");
}

// Each test against the C library's in the "C" locale over ASCII; nothing
// outside ASCII (EOF, a char above 127 either way it is signed) passes.
TEST(ArduinoChars, AsTheCLibraryOverAscii) {
  const struct {
    const char* name;
    bool (*arduino)(int);
    int (*c)(int);
  } tests[] = {
      {"isAlpha", isAlpha, std::isalpha},
      {"isAlphaNumeric", isAlphaNumeric, std::isalnum},
      {"isDigit", isDigit, std::isdigit},
      {"isHexadecimalDigit", isHexadecimalDigit, std::isxdigit},
      {"isUpperCase", isUpperCase, std::isupper},
      {"isLowerCase", isLowerCase, std::islower},
      {"isSpace", isSpace, std::isspace},
      {"isWhitespace", isWhitespace, std::isblank},
      {"isPunct", isPunct, std::ispunct},
      {"isPrintable", isPrintable, std::isprint},
      {"isGraph", isGraph, std::isgraph},
      {"isControl", isControl, std::iscntrl},
      {"isAscii", isAscii, [](int c) { return c >= 0 && c <= 127 ? 1 : 0; }},
  };
  for (const auto& t : tests) {
    for (int c = 0; c <= 127; ++c) EXPECT_EQ(t.arduino(c), t.c(c) != 0) << t.name << "(" << c << ")";
    for (int c : {EOF, -23, 128, 0xE9, 255, 256 + 'a'}) EXPECT_FALSE(t.arduino(c)) << t.name << "(" << c << ")";
  }
}

// The conversions: the C library's over ASCII; anything else as it is.
TEST(ArduinoChars, CaseConversionsAsTheCLibraryOverAscii) {
  for (int c = 0; c <= 127; ++c) {
    EXPECT_EQ(toLowerCase(c), std::tolower(c)) << c;
    EXPECT_EQ(toUpperCase(c), std::toupper(c)) << c;
  }
  for (int c : {EOF, 0xC9, 0xE9, 256 + 'a'}) {
    EXPECT_EQ(toLowerCase(c), c) << c;
    EXPECT_EQ(toUpperCase(c), c) << c;
  }
  EXPECT_EQ(toAscii(0xC1), 'A');
}

}  // namespace
