// SPDX-License-Identifier: MIT
// Print and Printable as Arduino has them: a class that writes bytes
// (write(uint8_t)) gets print and println of texts and numbers.
#ifndef HWBRIDGE_ARDUINO_PRINT_H
#define HWBRIDGE_ARDUINO_PRINT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// The type of an F("...") text, as Arduino names it; here it is plain memory.
class __FlashStringHelper;

namespace hwb {
namespace arduino {

class String;
class Print;

constexpr int DEC = 10;
constexpr int HEX = 16;
constexpr int OCT = 8;
constexpr int BIN = 2;

class Printable {
 public:
  virtual ~Printable() = default;
  virtual size_t printTo(Print& p) const = 0;
};

// Integers print in the base given (below 2: decimal), digits 0-9 and A-Z;
// a negative number in DEC with a minus, in any other base as the bits of
// its type (an int as 32 bits, as an Uno's long). Base 0 writes the value as
// one byte. Values with a point print with `digits` digits after it.
class Print {
 public:
  constexpr Print() = default;
  virtual ~Print() = default;

  virtual size_t write(uint8_t byte) = 0;
  virtual size_t write(const uint8_t* buffer, size_t size);
  size_t write(const char* text) { return text == nullptr ? 0 : write(text, std::strlen(text)); }
  size_t write(const char* buffer, size_t size) { return write(reinterpret_cast<const uint8_t*>(buffer), size); }
  // Any integer is one byte, so that write(0) picks no pointer.
  size_t write(unsigned long n) { return write(static_cast<uint8_t>(n)); }
  size_t write(long n) { return write(static_cast<uint8_t>(n)); }
  size_t write(unsigned int n) { return write(static_cast<uint8_t>(n)); }
  size_t write(int n) { return write(static_cast<uint8_t>(n)); }

  virtual int availableForWrite() { return 0; }
  virtual void flush() {}

  int getWriteError() { return writeError_; }
  void clearWriteError() { writeError_ = 0; }

  size_t print(const __FlashStringHelper* text);
  size_t print(const String& text);
  size_t print(const char text[]);
  size_t print(char c);
  size_t print(unsigned char value, int base = DEC);
  size_t print(int value, int base = DEC);
  size_t print(unsigned int value, int base = DEC);
  size_t print(long value, int base = DEC);
  size_t print(unsigned long value, int base = DEC);
  size_t print(long long value, int base = DEC);
  size_t print(unsigned long long value, int base = DEC);
  size_t print(double value, int digits = 2);
  size_t print(const Printable& thing);

  // print with the same arguments, then the line end.
  template <typename... What>
  size_t println(const What&... what) {
    size_t n = print(what...);
    return n + println();
  }
  size_t println();

 protected:
  void setWriteError(int error = 1) { writeError_ = error; }

 private:
  size_t printNumber(unsigned long long value, int base);
  size_t printSigned(long long value, int base, unsigned long long pattern);

  int writeError_ = 0;
};

}  // namespace arduino
}  // namespace hwb

#endif
