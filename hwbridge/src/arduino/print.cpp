// SPDX-License-Identifier: MIT
// Print: the texts of numbers, and every print and println made of write.
#include "hwbridge/arduino/print.h"

#include <string>

#include "hwbridge/arduino/print_float.h"
#include "hwbridge/arduino/string.h"

namespace hwb {
namespace arduino {

namespace {

constexpr char LINE_END[] = "\r\n";

}  // namespace

size_t Print::write(const uint8_t* buffer, size_t size) {
  size_t n = 0;
  while (size-- > 0) {
    if (write(*buffer++) == 0) break;
    ++n;
  }
  return n;
}

size_t Print::printNumber(unsigned long long value, int base) {
  std::string text = number_text(value, base);
  return write(text.data(), text.size());
}

// `pattern` is the value as the bits of its type, for the bases but DEC.
size_t Print::printSigned(long long value, int base, unsigned long long pattern) {
  if (base == 0) return write(static_cast<uint8_t>(value));
  if (base == DEC && value < 0) {
    size_t n = print('-');
    return n + printNumber(0ULL - static_cast<unsigned long long>(value), DEC);
  }
  return printNumber(pattern, base);
}

size_t Print::print(const __FlashStringHelper* text) { return print(reinterpret_cast<const char*>(text)); }
size_t Print::print(const String& text) { return write(text.c_str(), text.length()); }
size_t Print::print(const char text[]) { return write(text); }
size_t Print::print(char c) { return write(static_cast<uint8_t>(c)); }
size_t Print::print(unsigned char value, int base) { return print(static_cast<unsigned long long>(value), base); }
size_t Print::print(int value, int base) { return printSigned(value, base, static_cast<uint32_t>(value)); }
size_t Print::print(unsigned int value, int base) { return print(static_cast<unsigned long long>(value), base); }
size_t Print::print(long value, int base) { return printSigned(value, base, static_cast<unsigned long>(value)); }
size_t Print::print(unsigned long value, int base) { return print(static_cast<unsigned long long>(value), base); }
size_t Print::print(long long value, int base) {
  return printSigned(value, base, static_cast<unsigned long long>(value));
}
size_t Print::print(unsigned long long value, int base) {
  if (base == 0) return write(static_cast<uint8_t>(value));
  return printNumber(value, base);
}
size_t Print::print(double value, int digits) {
  std::string text = float_text(value, digits);
  return write(text.data(), text.size());
}
size_t Print::print(const Printable& thing) { return thing.printTo(*this); }

size_t Print::println() { return write(LINE_END); }

}  // namespace arduino
}  // namespace hwb
