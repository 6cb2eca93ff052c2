// SPDX-License-Identifier: MIT
// Numbers as text the way Arduino's Print renders them, for a sketch's
// Serial.print and for String. Pure functions: no port, no board.
#ifndef HWBRIDGE_ARDUINO_PRINT_FLOAT_H
#define HWBRIDGE_ARDUINO_PRINT_FLOAT_H

#include <string>

namespace hwb::arduino {

// `value` with `digits` places after the point, as Print does it: "nan",
// "inf" (also for minus infinity), "ovf" beyond +-4294967040.0, otherwise
// a sign for a negative value, the integer part and the places, rounded half
// up by adding 0.5 at the last place asked. Print takes the count as a byte:
// -1 asks for 255 places, 256 for none. The arithmetic is in double.
std::string float_text(double value, int digits);

// Digits of `value` in `base`, as Print does it: upper-case letters, 0 as
// "0". Print takes the base as a byte, and one below 2 as 10.
std::string number_text(unsigned long long value, int base);

}  // namespace hwb::arduino

#endif
