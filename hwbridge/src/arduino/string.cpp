// SPDX-License-Identifier: MIT
// String's buffer: one malloc'd block, NUL-terminated, `capacity_` characters
// of room. Every change goes through grow(), which leaves the text as it was
// when memory runs out.
#include "hwbridge/arduino/string.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hwbridge/arduino/chars.h"
#include "hwbridge/arduino/print_float.h"

namespace hwb::arduino {

namespace {

constexpr unsigned char DEFAULT_PLACES = 2;

// Digits with lower-case letters, as the C library's itoa family writes
// them for String.
std::string integer_text(unsigned long long magnitude, bool negative, unsigned char base) {
  if (base < 2 || base > 36) base = 10;
  std::string text = number_text(magnitude, base);
  for (char& c : text)
    if (isUpperCase(c)) c = static_cast<char>(c - 'A' + 'a');
  return negative ? '-' + text : text;
}

// A signed value: the minus sign in base 10, the bit pattern otherwise.
template <typename Signed>
std::string signed_text(Signed value, unsigned char base) {
  auto pattern = static_cast<unsigned long long>(static_cast<std::make_unsigned_t<Signed>>(value));
  if (value < 0 && (base == 10 || base < 2 || base > 36))
    return integer_text(0ULL - static_cast<unsigned long long>(value), true, 10);
  return integer_text(pattern, false, base);
}

// Print's text, right-aligned in decimalPlaces + 2 characters as an Uno's
// String has it (its dtostrf's width): String(3.14, 0) is " 3".
std::string point_text(double value, unsigned char decimalPlaces) {
  std::string text = float_text(value, decimalPlaces);
  size_t width = decimalPlaces + 2U;
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

int char_folded(char c) { return isUpperCase(c) ? c - 'A' + 'a' : static_cast<unsigned char>(c); }

// What a write past the end lands on, one per thread.
thread_local char scratch;

}  // namespace

String::String(const char* text) {
  if (text != nullptr) assign(text, static_cast<unsigned int>(std::strlen(text)));
}

String::String(const char* text, unsigned int length) {
  if (text != nullptr) assign(text, length);
}

String::String(const __FlashStringHelper* text) : String(reinterpret_cast<const char*>(text)) {}

String::String(const String& other) { *this = other; }

String::String(String&& other) noexcept { *this = std::move(other); }

String::String(char c) { assign(&c, 1); }

String::String(unsigned char value, unsigned char base) : String(static_cast<unsigned int>(value), base) {}

String::String(int value, unsigned char base) : String(signed_text(value, base).c_str()) {}

String::String(unsigned int value, unsigned char base) : String(integer_text(value, false, base).c_str()) {}

String::String(long value, unsigned char base) : String(signed_text(value, base).c_str()) {}

String::String(unsigned long value, unsigned char base) : String(integer_text(value, false, base).c_str()) {}

String::String(long long value, unsigned char base) : String(signed_text(value, base).c_str()) {}

String::String(unsigned long long value, unsigned char base) : String(integer_text(value, false, base).c_str()) {}

String::String(float value, unsigned char decimalPlaces) : String(static_cast<double>(value), decimalPlaces) {}

String::String(double value, unsigned char decimalPlaces) : String(point_text(value, decimalPlaces).c_str()) {}

String::~String() { std::free(buffer_); }

String& String::operator=(const String& other) {
  if (this == &other) return *this;
  if (other.buffer_ == nullptr) {
    invalidate();
    return *this;
  }
  return assign(other.buffer_, other.length_);
}

String& String::operator=(String&& other) noexcept {
  if (this == &other) return *this;
  std::free(buffer_);
  buffer_ = other.buffer_;
  capacity_ = other.capacity_;
  length_ = other.length_;
  other.buffer_ = nullptr;
  other.capacity_ = 0;
  other.length_ = 0;
  return *this;
}

String& String::operator=(const char* text) {
  if (text == nullptr) {
    invalidate();
    return *this;
  }
  return assign(text, static_cast<unsigned int>(std::strlen(text)));
}

String& String::operator=(const __FlashStringHelper* text) { return *this = reinterpret_cast<const char*>(text); }

unsigned char String::reserve(unsigned int size) {
  if (buffer_ != nullptr && capacity_ >= size) return 1;
  if (!grow(size)) return 0;
  return 1;
}

// Nothing is kept when memory runs out: the String becomes invalid, as a
// copy that cannot be made leaves no text to trust.
String& String::assign(const char* text, unsigned int length) {
  if (buffer_ != nullptr && text >= buffer_ && text <= buffer_ + capacity_) {
    // Our own text (or part of it): it moves down, never needs room.
    std::memmove(buffer_, text, length);
  } else if (!reserve(length)) {
    invalidate();
    return *this;
  } else {
    std::memcpy(buffer_, text, length);
  }
  length_ = length;
  buffer_[length_] = '\0';
  return *this;
}

void String::invalidate() {
  std::free(buffer_);
  buffer_ = nullptr;
  capacity_ = 0;
  length_ = 0;
}

bool String::grow(unsigned int size) {
  if (size == UINT_MAX) return false;
  bool fresh = buffer_ == nullptr;
  auto* bigger = static_cast<char*>(std::realloc(buffer_, size + 1U));
  if (bigger == nullptr) return false;
  buffer_ = bigger;
  capacity_ = size;
  if (fresh) buffer_[0] = '\0';
  return true;
}

unsigned char String::concat(const String& other) { return concat(other.buffer_, other.length_); }

unsigned char String::concat(const char* text) {
  if (text == nullptr) return 0;
  return concat(text, static_cast<unsigned int>(std::strlen(text)));
}

unsigned char String::concat(const char* text, unsigned int length) {
  if (text == nullptr) return 0;
  if (length > UINT_MAX - 1 - length_) return 0;
  // `text` may lie in our own buffer (s += s), which growing moves.
  bool own = buffer_ != nullptr && text >= buffer_ && text <= buffer_ + length_;
  auto offset = static_cast<size_t>(own ? text - buffer_ : 0);
  if (!reserve(length_ + length)) return 0;
  if (own) text = buffer_ + offset;
  std::memmove(buffer_ + length_, text, length);
  length_ += length;
  buffer_[length_] = '\0';
  return 1;
}

unsigned char String::concat(const __FlashStringHelper* text) { return concat(reinterpret_cast<const char*>(text)); }
unsigned char String::concat(char c) { return concat(&c, 1); }
unsigned char String::concat(unsigned char value) { return concat(String(value)); }
unsigned char String::concat(int value) { return concat(String(value)); }
unsigned char String::concat(unsigned int value) { return concat(String(value)); }
unsigned char String::concat(long value) { return concat(String(value)); }
unsigned char String::concat(unsigned long value) { return concat(String(value)); }
unsigned char String::concat(long long value) { return concat(String(value)); }
unsigned char String::concat(unsigned long long value) { return concat(String(value)); }
unsigned char String::concat(float value) { return concat(String(value, DEFAULT_PLACES)); }
unsigned char String::concat(double value) { return concat(String(value, DEFAULT_PLACES)); }

int String::compareTo(const String& other) const {
  const char* mine = buffer_ != nullptr ? buffer_ : "";
  const char* theirs = other.buffer_ != nullptr ? other.buffer_ : "";
  return std::strcmp(mine, theirs);
}

bool String::equals(const String& other) const { return length_ == other.length_ && compareTo(other) == 0; }

bool String::equals(const char* text) const {
  if (text == nullptr) return length_ == 0;
  return std::strcmp(buffer_ != nullptr ? buffer_ : "", text) == 0;
}

bool String::equalsIgnoreCase(const String& other) const {
  if (length_ != other.length_) return false;
  for (unsigned int i = 0; i < length_; ++i)
    if (char_folded(buffer_[i]) != char_folded(other.buffer_[i])) return false;
  return true;
}

bool String::startsWith(const String& prefix) const { return startsWith(prefix, 0); }

bool String::startsWith(const String& prefix, unsigned int offset) const {
  if (prefix.length_ > length_ || offset > length_ - prefix.length_) return false;
  return prefix.length_ == 0 || std::memcmp(buffer_ + offset, prefix.buffer_, prefix.length_) == 0;
}

bool String::endsWith(const String& suffix) const { return startsWith(suffix, length_ - suffix.length_); }

void String::setCharAt(unsigned int index, char c) {
  if (index < length_) buffer_[index] = c;
}

char String::operator[](unsigned int index) const { return index < length_ ? buffer_[index] : '\0'; }

char& String::operator[](unsigned int index) {
  if (index < length_) return buffer_[index];
  scratch = '\0';
  return scratch;
}

void String::getBytes(unsigned char* buffer, unsigned int bufferSize, unsigned int index) const {
  if (buffer == nullptr || bufferSize == 0) return;
  unsigned int count = index < length_ ? length_ - index : 0;
  if (count > bufferSize - 1) count = bufferSize - 1;
  if (count > 0) std::memcpy(buffer, buffer_ + index, count);
  buffer[count] = '\0';
}

void String::toCharArray(char* buffer, unsigned int bufferSize, unsigned int index) const {
  getBytes(reinterpret_cast<unsigned char*>(buffer), bufferSize, index);
}

int String::indexOf(char c, unsigned int from) const {
  if (from >= length_) return -1;
  const void* found = std::memchr(buffer_ + from, c, length_ - from);
  return found == nullptr ? -1 : static_cast<int>(static_cast<const char*>(found) - buffer_);
}

int String::indexOf(const String& text, unsigned int from) const {
  if (from >= length_ || text.buffer_ == nullptr) return -1;
  const char* found = std::strstr(buffer_ + from, text.buffer_);
  return found == nullptr ? -1 : static_cast<int>(found - buffer_);
}

int String::lastIndexOf(char c, unsigned int from) const {
  if (from >= length_) return -1;
  for (unsigned int i = from + 1; i-- > 0;)
    if (buffer_[i] == c) return static_cast<int>(i);
  return -1;
}

int String::lastIndexOf(const String& text, unsigned int from) const {
  if (text.length_ == 0 || text.length_ > length_) return -1;
  if (from > length_ - text.length_) from = length_ - text.length_;
  for (unsigned int i = from + 1; i-- > 0;)
    if (std::memcmp(buffer_ + i, text.buffer_, text.length_) == 0) return static_cast<int>(i);
  return -1;
}

String String::substring(unsigned int left, unsigned int right) const {
  if (left > right) std::swap(left, right);
  if (left >= length_) return String();
  if (right > length_) right = length_;
  return String(buffer_ + left, right - left);
}

void String::replace(char find, char replacement) {
  for (unsigned int i = 0; i < length_; ++i)
    if (buffer_[i] == find) buffer_[i] = replacement;
}

// Built aside and swapped in, so that a failed allocation leaves the text
// as it was.
void String::replace(const String& find, const String& replacement) {
  if (length_ == 0 || find.length_ == 0) return;
  String result;
  unsigned int from = 0;
  for (int at = indexOf(find); at >= 0; at = indexOf(find, from)) {
    auto start = static_cast<unsigned int>(at);
    if (!result.concat(buffer_ + from, start - from) || !result.concat(replacement)) return;
    from = start + find.length_;
  }
  if (from == 0) return;
  if (!result.concat(buffer_ + from, length_ - from)) return;
  *this = std::move(result);
}

void String::remove(unsigned int index) { remove(index, UINT_MAX); }

void String::remove(unsigned int index, unsigned int count) {
  if (index >= length_) return;
  if (count > length_ - index) count = length_ - index;
  std::memmove(buffer_ + index, buffer_ + index + count, length_ - index - count);
  length_ -= count;
  buffer_[length_] = '\0';
}

void String::toLowerCase() {
  for (char& c : *this)
    if (isUpperCase(c)) c = static_cast<char>(c - 'A' + 'a');
}

void String::toUpperCase() {
  for (char& c : *this)
    if (isLowerCase(c)) c = static_cast<char>(c - 'a' + 'A');
}

void String::trim() {
  if (length_ == 0) return;
  unsigned int first = 0;
  while (first < length_ && isSpace(buffer_[first])) ++first;
  unsigned int end = length_;
  while (end > first && isSpace(buffer_[end - 1])) --end;
  assign(buffer_ + first, end - first);
}

long String::toInt() const { return buffer_ != nullptr ? std::strtol(buffer_, nullptr, 10) : 0; }

float String::toFloat() const { return static_cast<float>(toDouble()); }

double String::toDouble() const { return buffer_ != nullptr ? std::strtod(buffer_, nullptr) : 0.0; }

}  // namespace hwb::arduino
