// SPDX-License-Identifier: MIT
// Arduino's arithmetic helpers, bit macros and random numbers. The calls
// are in hwb::arduino, as the rest of what <Arduino.h> brings into a sketch;
// the macros and constants are macros, as Arduino's.
//
// A sketch also has <cmath>, <cstdlib> and <algorithm>, so the helpers that
// the standard library names too (min, max, abs) are function templates,
// not Arduino's macros: a macro min would rewrite std::min(a, b) and the
// standard headers' own declarations of it. Beside `using namespace std;`
// the standard's function wins where both fit, with the same result. The
// others are templates as well, for one evaluation of each argument
// (Arduino's macros evaluate sq(x++) twice). Each returns a value of the type
// Arduino's macro gives (the arguments' common type after promotion).
//
// round is the C library's: the same value as Arduino's macro, but as a
// double (a macro round would break <cmath>).
//
// The bit macros stay macros, as Arduino has them: bitSet and its kin
// change their first argument in place, and no standard header uses the
// names.
#ifndef HWBRIDGE_ARDUINO_CORE_MATH_H
#define HWBRIDGE_ARDUINO_CORE_MATH_H

#include <cstdint>
#include <type_traits>

#include "hwbridge/arduino/flash.h"

#define PI 3.1415926535897932384626433832795
#define HALF_PI 1.5707963267948966192313216916398
#define TWO_PI 6.283185307179586476925286766559
#define DEG_TO_RAD 0.017453292519943295769236907684886
#define RAD_TO_DEG 57.295779513082320876798154814105
#define EULER 2.718281828459045235360287471352

namespace hwb::arduino {

template <typename T, typename U>
constexpr auto min(const T& a, const U& b) -> std::decay_t<decltype(b < a ? b : a)> {
  return b < a ? b : a;
}

template <typename T, typename U>
constexpr auto max(const T& a, const U& b) -> std::decay_t<decltype(a < b ? b : a)> {
  return a < b ? b : a;
}

template <typename T>
constexpr auto abs(const T& x) -> std::decay_t<decltype(x > 0 ? x : -x)> {
  return x > 0 ? x : -x;
}

template <typename T, typename L, typename H>
constexpr auto constrain(const T& amount, const L& low, const H& high)
    -> std::decay_t<decltype(amount < low ? low : (amount > high ? high : amount))> {
  return amount < low ? low : (amount > high ? high : amount);
}

template <typename T>
constexpr auto sq(const T& x) -> decltype(x * x) {
  return x * x;
}

template <typename T>
constexpr auto radians(const T& value) -> decltype(value * DEG_TO_RAD) {
  return value * DEG_TO_RAD;
}

template <typename T>
constexpr auto degrees(const T& value) -> decltype(value * RAD_TO_DEG) {
  return value * RAD_TO_DEG;
}

// Arduino's integer formula, truncating toward zero, so a value outside
// [inMin, inMax] maps outside the output range too. An empty input range
// (inMin == inMax) divides by nothing here: it gives outMin.
long map(long x, long inMin, long inMax, long outMin, long outMax);

// random(max) is in [0, max), random(min, max) in [min, max); a max at or
// below min gives min, and random(0) gives 0. They draw from the C
// library's random(), as Arduino does; randomSeed(0) leaves its seed as it
// is. random() without arguments is the C library's own.
long random(long howBig);
long random(long howSmall, long howBig);
void randomSeed(unsigned long seed);

// word is both a type and a call, as on an Uno (16 bits); the call is a
// macro (below) so that the two names can live side by side.
using word = uint16_t;
constexpr word makeWord(word w) { return w; }
constexpr word makeWord(uint8_t high, uint8_t low) { return static_cast<word>(high << 8 | low); }

}  // namespace hwb::arduino

#define bit(b) (1UL << (b))
#define _BV(b) (1 << (b))
#define bitRead(value, b) (((value) >> (b)) & 0x01)
#define bitSet(value, b) ((value) |= (1UL << (b)))
#define bitClear(value, b) ((value) &= ~(1UL << (b)))
#define bitToggle(value, b) ((value) ^= (1UL << (b)))
#define bitWrite(value, b, bitValue) ((bitValue) ? bitSet(value, b) : bitClear(value, b))

#define lowByte(w) (static_cast<uint8_t>((w)&0xff))
#define highByte(w) (static_cast<uint8_t>((w) >> 8))
#define word(...) ::hwb::arduino::makeWord(__VA_ARGS__)

#endif
