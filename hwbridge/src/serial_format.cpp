// SPDX-License-Identifier: MIT
// SerialPi: numbers, characters and texts rendered as ASCII and sent on the
// port. Each call sends its whole text, line end included, in one send; when
// memory runs out nothing at all is sent rather than part of a line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "hwbridge.h"
#include "serial_internal.h"

namespace {

constexpr const char LINE_END[] = "\r\n";
constexpr size_t LINE_END_LEN = sizeof LINE_END - 1;
constexpr unsigned INT_BITS = 32;

// Heap copy of `text`; null when memory runs out.
char* copy_text(const char* text) {
  size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

// `value` in fixed point with `digits` places after the point; a negative
// count is taken as 0. Heap text, null when memory runs out.
char* format_float(float value, int digits) {
  if (digits < 0) digits = 0;
  int length = std::snprintf(nullptr, 0, "%.*f", digits, static_cast<double>(value));
  if (length < 0) return nullptr;
  char* text = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
  if (text != nullptr) std::snprintf(text, static_cast<size_t>(length) + 1, "%.*f", digits, static_cast<double>(value));
  return text;
}

// The integer renderings shared by print and println; null for a
// representation without a digit text, or when memory runs out.
char* render_int(SerialPi& port, int value, Representation rep) {
  switch (rep) {
    case REPR_BIN: return port.int2bin(value);
    case REPR_OCT: return port.int2oct(value);
    case REPR_HEX: return port.int2hex(value);
    case REPR_DEC: {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%d", value);
      return copy_text(digits);
    }
    default: return nullptr;
  }
}

// Digits of `magnitude` in `base`, Arduino's way: upper-case letters, 0 as
// "0" in every base. A base outside 2 to 36 (a cast value) counts as 10.
// Built from the end of a buffer with room for 64 binary digits, a sign and
// the line end, so that no rendering allocates.
class NumberText {
 public:
  NumberText(unsigned long long magnitude, bool negative, NumberBase base) {
    unsigned b = base >= 2 && base <= 36 ? static_cast<unsigned>(base) : 10;
    do {
      unsigned digit = static_cast<unsigned>(magnitude % b);
      text_[--first_] = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
      magnitude /= b;
    } while (magnitude != 0);
    if (negative) text_[--first_] = '-';
  }

  void print(int fd) const { hwb::send_all(fd, text_ + first_, END - first_); }
  // With the line end, still in one send.
  void println(int fd) {
    std::memcpy(text_ + END, LINE_END, LINE_END_LEN);
    hwb::send_all(fd, text_ + first_, END - first_ + LINE_END_LEN);
  }

 private:
  static constexpr size_t END = 64 + 1;
  char text_[END + LINE_END_LEN];
  size_t first_ = END;
};

// Signed values: a minus sign in DEC only; in the other bases the bit
// pattern of the value's own width, read as unsigned.
template <typename Signed>
NumberText signed_text(Signed value, NumberBase base) {
  using Unsigned = std::make_unsigned_t<Signed>;
  auto pattern = static_cast<Unsigned>(value);
  if (base == DEC && value < 0) return NumberText(Unsigned{0} - pattern, true, base);
  return NumberText(pattern, false, base);
}

void send_text(int fd, char* text) {
  if (text == nullptr) return;
  hwb::send_all(fd, text, std::strlen(text));
  std::free(text);
}

// `text` and the line end in one send. A null text (no memory) sends nothing.
void send_line(int fd, const char* text) {
  if (text == nullptr) return;
  size_t length = std::strlen(text);
  char* line = static_cast<char*>(std::malloc(length + LINE_END_LEN + 1));
  if (line == nullptr) return;
  std::memcpy(line, text, length);
  std::memcpy(line + length, LINE_END, LINE_END_LEN + 1);
  hwb::send_all(fd, line, length + LINE_END_LEN);
  std::free(line);
}

}  // namespace

char* SerialPi::int2bin(int i) {
  char* work = static_cast<char*>(std::malloc(INT_BITS + 1));
  if (work == nullptr) return nullptr;
  work[INT_BITS] = '\0';
  unsigned pattern = static_cast<unsigned>(i);
  for (int place = INT_BITS - 1; place >= 0; --place) {
    work[place] = (pattern & 1u) != 0 ? '1' : '0';
    pattern >>= 1;
  }
  // Every leading zero goes: 0 renders as the empty text.
  size_t zeros = 0;
  while (work[zeros] == '0') ++zeros;
  char* digits = copy_text(work + zeros);
  std::free(work);
  return digits;
}

// The 32-bit pattern read as unsigned: -1 gives ffffffff and 37777777777.
char* SerialPi::int2hex(int i) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(i));
  return copy_text(digits);
}

char* SerialPi::int2oct(int i) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%o", static_cast<unsigned>(i));
  return copy_text(digits);
}

void SerialPi::print(unsigned char value, Representation rep) { print(static_cast<int>(value), rep); }

// REPR_BYTE sends the low byte.
void SerialPi::print(int value, Representation rep) {
  if (rep == REPR_BYTE) {
    auto byte = static_cast<unsigned char>(value);
    hwb::send_all(portFd, &byte, 1);
    return;
  }
  send_text(portFd, render_int(*this, value, rep));
}

void SerialPi::print(char value, Representation rep) { print(static_cast<unsigned char>(value), rep); }

void SerialPi::print(float value, int digits) { send_text(portFd, format_float(value, digits)); }

void SerialPi::print(int value, NumberBase base) { signed_text(value, base).print(portFd); }
void SerialPi::print(long value, NumberBase base) { signed_text(value, base).print(portFd); }
void SerialPi::print(unsigned value, NumberBase base) { NumberText(value, false, base).print(portFd); }
void SerialPi::print(unsigned long value, NumberBase base) { NumberText(value, false, base).print(portFd); }
void SerialPi::print(long long value, NumberBase base) { signed_text(value, base).print(portFd); }
void SerialPi::print(unsigned long long value, NumberBase base) { NumberText(value, false, base).print(portFd); }

// At float precision: the texts that print(float, int) has always sent for
// a double argument.
void SerialPi::print(double value, int digits) { print(static_cast<float>(value), digits); }

void SerialPi::println(const char* message) { send_line(portFd, message); }

// A one-character text: the NUL character is the empty text.
void SerialPi::println(char message) {
  const char text[2] = {message, '\0'};
  send_line(portFd, text);
}

// REPR_BYTE sends the value's low byte as println(char) would; an unknown
// representation renders as the empty text, so the line end still goes out.
void SerialPi::println(int value, Representation rep) {
  if (rep == REPR_BYTE) {
    println(static_cast<char>(value));
    return;
  }
  if (rep != REPR_BIN && rep != REPR_OCT && rep != REPR_DEC && rep != REPR_HEX) {
    send_line(portFd, "");
    return;
  }
  char* text = render_int(*this, value, rep);
  send_line(portFd, text);
  std::free(text);
}

void SerialPi::println(float value, int digits) {
  char* text = format_float(value, digits);
  send_line(portFd, text);
  std::free(text);
}

void SerialPi::println() { hwb::send_all(portFd, LINE_END, LINE_END_LEN); }

void SerialPi::println(int value, NumberBase base) { signed_text(value, base).println(portFd); }
void SerialPi::println(long value, NumberBase base) { signed_text(value, base).println(portFd); }
void SerialPi::println(unsigned value, NumberBase base) { NumberText(value, false, base).println(portFd); }
void SerialPi::println(unsigned long value, NumberBase base) { NumberText(value, false, base).println(portFd); }
void SerialPi::println(long long value, NumberBase base) { signed_text(value, base).println(portFd); }
void SerialPi::println(unsigned long long value, NumberBase base) { NumberText(value, false, base).println(portFd); }

void SerialPi::println(double value, int digits) { println(static_cast<float>(value), digits); }
