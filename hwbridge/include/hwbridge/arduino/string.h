// SPDX-License-Identifier: MIT
// String: Arduino's text class, method for method, in hwb::arduino as the
// rest of what <Arduino.h> brings into a sketch.
//
// Like Arduino's it never throws: when memory runs out the String becomes
// invalid (no buffer, length 0, false as a condition, equal to ""), and
// concat and reserve return 0. Indices past the end read as '\0' and are
// ignored by the calls that change a character. Numbers become text as
// Arduino's String renders them: integers in base 2 to 36 with lower-case
// letters and a minus sign in base 10 only (negative values in other bases
// are the value's own bit pattern; a base outside 2 to 36 counts as 10),
// values with a point as Print renders them (print_float.h) with 2 places
// unless told, right-aligned in places + 2 characters as on an Uno: with 0
// places a digit from 0 to 9 gets a space before it (String(3.14, 0) is
// " 3"), and "ovf" too (an Uno's String writes every digit of a value that
// large).
//
// + and the comparisons are the class's hidden friends: found only beside a
// String, they stay out of every other + and == of the program. Each + makes
// a new String (moved along a chain), so String("a") + 1 + 'b' and
// "a" + String(1) build texts.
#ifndef HWBRIDGE_ARDUINO_STRING_H
#define HWBRIDGE_ARDUINO_STRING_H

#include <type_traits>
#include <utility>

#include "hwbridge/arduino/flash.h"

namespace hwb::arduino {

class String {
 public:
  String(const char* text = "");
  String(const char* text, unsigned int length);
  String(const __FlashStringHelper* text);
  String(const String& other);
  String(String&& other) noexcept;
  explicit String(char c);
  explicit String(unsigned char value, unsigned char base = 10);
  explicit String(int value, unsigned char base = 10);
  explicit String(unsigned int value, unsigned char base = 10);
  explicit String(long value, unsigned char base = 10);
  explicit String(unsigned long value, unsigned char base = 10);
  explicit String(long long value, unsigned char base = 10);
  explicit String(unsigned long long value, unsigned char base = 10);
  explicit String(float value, unsigned char decimalPlaces = 2);
  explicit String(double value, unsigned char decimalPlaces = 2);
  ~String();

  String& operator=(const String& other);
  String& operator=(String&& other) noexcept;
  // A null pointer makes the String invalid.
  String& operator=(const char* text);
  String& operator=(const __FlashStringHelper* text);

  // Room for `size` characters; 1 when it is there, 0 when memory ran out
  // (the text stays as it was).
  unsigned char reserve(unsigned int size);
  unsigned int length() const { return length_; }
  bool isEmpty() const { return length_ == 0; }
  explicit operator bool() const { return buffer_ != nullptr; }

  // Each appends the text of its argument (numbers as the constructors
  // render them); 1 when done, 0 when memory ran out or the text is null.
  unsigned char concat(const String& other);
  unsigned char concat(const char* text);
  unsigned char concat(const char* text, unsigned int length);
  unsigned char concat(const __FlashStringHelper* text);
  unsigned char concat(char c);
  unsigned char concat(unsigned char value);
  unsigned char concat(int value);
  unsigned char concat(unsigned int value);
  unsigned char concat(long value);
  unsigned char concat(unsigned long value);
  unsigned char concat(long long value);
  unsigned char concat(unsigned long long value);
  unsigned char concat(float value);
  unsigned char concat(double value);
  // += takes whatever concat takes.
  template <typename T>
  String& operator+=(const T& value) {
    concat(value);
    return *this;
  }

  // Byte by byte, as strcmp: < 0, 0 or > 0. An invalid String is "".
  int compareTo(const String& other) const;
  bool equals(const String& other) const;
  bool equals(const char* text) const;
  // ASCII letters only are folded.
  bool equalsIgnoreCase(const String& other) const;
  bool startsWith(const String& prefix) const;
  bool startsWith(const String& prefix, unsigned int offset) const;
  bool endsWith(const String& suffix) const;

  char charAt(unsigned int index) const { return (*this)[index]; }
  void setCharAt(unsigned int index, char c);
  char operator[](unsigned int index) const;
  // Past the end: a scratch char, so that a write there changes nothing.
  char& operator[](unsigned int index);
  // At most bufferSize - 1 characters from `index`, then '\0'; from an
  // index at or past the end, just '\0'.
  void getBytes(unsigned char* buffer, unsigned int bufferSize, unsigned int index = 0) const;
  void toCharArray(char* buffer, unsigned int bufferSize, unsigned int index = 0) const;
  // Null for an invalid String.
  const char* c_str() const { return buffer_; }
  char* begin() { return buffer_; }
  char* end() { return buffer_ + length_; }
  const char* begin() const { return buffer_; }
  const char* end() const { return buffer_ + length_; }

  // -1 when not found, or when `from` is at or past the end (an empty
  // text is found at `from` itself, but not in an empty String).
  int indexOf(char c) const { return indexOf(c, 0); }
  int indexOf(char c, unsigned int from) const;
  int indexOf(const String& text) const { return indexOf(text, 0); }
  int indexOf(const String& text, unsigned int from) const;
  // The last start at or before `from` (the end when left out); an empty
  // text is never found.
  int lastIndexOf(char c) const { return lastIndexOf(c, length_ - 1); }
  int lastIndexOf(char c, unsigned int from) const;
  int lastIndexOf(const String& text) const { return lastIndexOf(text, length_ - text.length_); }
  int lastIndexOf(const String& text, unsigned int from) const;
  // [left, right), the two swapped if right comes first, cut at the end.
  String substring(unsigned int left) const { return substring(left, length_); }
  String substring(unsigned int left, unsigned int right) const;

  void replace(char find, char replacement);
  // Every occurrence, left to right; an empty `find` changes nothing.
  void replace(const String& find, const String& replacement);
  // From `index` to the end, or `count` characters from it.
  void remove(unsigned int index);
  void remove(unsigned int index, unsigned int count);
  void toLowerCase();
  void toUpperCase();
  // Drops white space (isspace's) at both ends.
  void trim();

  // The number the text starts with, as atol and atof read it (leading
  // white space skipped, 0 when there is none).
  long toInt() const;
  float toFloat() const;
  double toDouble() const;

  friend String operator+(String left, const String& right) { return left.plus(right); }
  friend String operator+(String left, const char* right) { return left.plus(right); }
  friend String operator+(String left, const __FlashStringHelper* right) { return left.plus(right); }
  friend String operator+(String left, char right) { return left.plus(right); }
  friend String operator+(String left, unsigned char right) { return left.plus(right); }
  friend String operator+(String left, int right) { return left.plus(right); }
  friend String operator+(String left, unsigned int right) { return left.plus(right); }
  friend String operator+(String left, long right) { return left.plus(right); }
  friend String operator+(String left, unsigned long right) { return left.plus(right); }
  friend String operator+(String left, long long right) { return left.plus(right); }
  friend String operator+(String left, unsigned long long right) { return left.plus(right); }
  friend String operator+(String left, float right) { return left.plus(right); }
  friend String operator+(String left, double right) { return left.plus(right); }
  // A character or a number first: 'x' + s, 5 + s.
  template <typename T, typename = std::enable_if_t<std::is_arithmetic_v<T>>>
  friend String operator+(T left, const String& right) {
    return String(left).plus(right);
  }

  friend bool operator==(const String& a, const String& b) { return a.equals(b); }
  friend bool operator==(const String& a, const char* b) { return a.equals(b); }
  friend bool operator==(const char* a, const String& b) { return b.equals(a); }
  friend bool operator!=(const String& a, const String& b) { return !a.equals(b); }
  friend bool operator!=(const String& a, const char* b) { return !a.equals(b); }
  friend bool operator!=(const char* a, const String& b) { return !b.equals(a); }
  friend bool operator<(const String& a, const String& b) { return a.compareTo(b) < 0; }
  friend bool operator>(const String& a, const String& b) { return a.compareTo(b) > 0; }
  friend bool operator<=(const String& a, const String& b) { return a.compareTo(b) <= 0; }
  friend bool operator>=(const String& a, const String& b) { return a.compareTo(b) >= 0; }

 private:
  // The String with `value` appended, moved out: + is a copy and a concat.
  template <typename T>
  String&& plus(const T& value) {
    concat(value);
    return std::move(*this);
  }
  String& assign(const char* text, unsigned int length);
  void invalidate();
  bool grow(unsigned int size);

  char* buffer_ = nullptr;
  unsigned int capacity_ = 0;
  unsigned int length_ = 0;
};

}  // namespace hwb::arduino

#endif
