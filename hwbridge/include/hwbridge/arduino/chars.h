// SPDX-License-Identifier: MIT
// Arduino's character tests and conversions. They answer for ASCII as the C library's
// tests do in the "C" locale, whatever locale the program runs in, and take
// any int: a char above 127 (negative where char is signed), EOF or any
// other value outside ASCII is none of these (isAscii included).
#ifndef HWBRIDGE_ARDUINO_CHARS_H
#define HWBRIDGE_ARDUINO_CHARS_H

namespace hwb::arduino {

constexpr bool isAscii(int c) { return c >= 0 && c <= 0x7F; }
constexpr bool isControl(int c) { return (c >= 0 && c < 0x20) || c == 0x7F; }
constexpr bool isPrintable(int c) { return c >= 0x20 && c < 0x7F; }
constexpr bool isGraph(int c) { return c > 0x20 && c < 0x7F; }
constexpr bool isDigit(int c) { return c >= '0' && c <= '9'; }
constexpr bool isUpperCase(int c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isLowerCase(int c) { return c >= 'a' && c <= 'z'; }
constexpr bool isAlpha(int c) { return isUpperCase(c) || isLowerCase(c); }
constexpr bool isAlphaNumeric(int c) { return isAlpha(c) || isDigit(c); }
constexpr bool isHexadecimalDigit(int c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
constexpr bool isPunct(int c) { return isGraph(c) && !isAlphaNumeric(c); }
// Space, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool isSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// Space and tab only, as isblank.
constexpr bool isWhitespace(int c) { return c == ' ' || c == '\t'; }

// The conversions beside them, for ASCII letters alone; any other value
// stays as it is (toAscii keeps the low 7 bits).
constexpr int toAscii(int c) { return c & 0x7F; }
constexpr int toLowerCase(int c) { return isUpperCase(c) ? c - 'A' + 'a' : c; }
constexpr int toUpperCase(int c) { return isLowerCase(c) ? c - 'a' + 'A' : c; }

}  // namespace hwb::arduino

#endif
