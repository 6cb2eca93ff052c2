// SPDX-License-Identifier: MIT
// Stream: every timed operation waits for each byte up to the time-out,
// sleeping in awaitInput where the stream can.
#include "hwbridge/arduino/stream.h"

#include <cstring>
#include <string>

#include "hwbridge/arduino/core.h"
#include "hwbridge/arduino/string.h"

namespace hwb {
namespace arduino {

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

bool ends_with(const std::string& text, const char* tail, size_t length) {
  return length != 0 && text.size() >= length && text.compare(text.size() - length, length, tail, length) == 0;
}

}  // namespace

int Stream::awaitByte(bool take) {
  unsigned long start = millis();
  for (;;) {
    int c = take ? read() : peek();
    if (c >= 0) return c;
    unsigned long spent = millis() - start;
    if (spent >= timeoutMs_) return -1;
    awaitInput(timeoutMs_ - spent);
  }
}

void Stream::awaitInput(unsigned long ms) {
  (void)ms;
  yield();
}

int Stream::timedRead() { return awaitByte(true); }
int Stream::timedPeek() { return awaitByte(false); }

bool Stream::find(const char* target) { return findUntil(target, std::strlen(target), nullptr, 0); }

bool Stream::find(const char* target, size_t length) { return findUntil(target, length, nullptr, 0); }

bool Stream::findUntil(const char* target, const char* terminator) {
  return findUntil(target, std::strlen(target), terminator, terminator == nullptr ? 0 : std::strlen(terminator));
}

// The last bytes taken are kept, as many as the longer text has, so that a
// target that repeats its own start ("aab" in "aaab") is still found.
bool Stream::findUntil(const char* target, size_t targetLength, const char* terminator, size_t terminatorLength) {
  if (targetLength == 0) return true;
  size_t keep = targetLength > terminatorLength ? targetLength : terminatorLength;
  std::string last;
  for (;;) {
    int c = timedRead();
    if (c < 0) return false;
    last += static_cast<char>(c);
    if (last.size() > keep) last.erase(0, last.size() - keep);
    if (ends_with(last, target, targetLength)) return true;
    if (ends_with(last, terminator, terminatorLength)) return false;
  }
}

int Stream::peekNextDigit(LookaheadMode lookahead, bool detectDecimal) {
  for (;;) {
    int c = timedPeek();
    if (c < 0 || c == '-' || is_digit(c) || (detectDecimal && c == '.')) return c;
    if (lookahead == SKIP_NONE) return -1;
    if (lookahead == SKIP_WHITESPACE && c != ' ' && c != '\t' && c != '\r' && c != '\n') return -1;
    read();
  }
}

long Stream::parseInt(LookaheadMode lookahead, char ignore) {
  int c = peekNextDigit(lookahead, false);
  if (c < 0) return 0;
  bool negative = false;
  unsigned long value = 0;  // wraps as the type does, never undefined
  do {
    if (c == '-') {
      negative = true;
    } else if (is_digit(c)) {
      value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    read();
    c = timedPeek();
  } while (is_digit(c) || (c >= 0 && static_cast<char>(c) == ignore));
  return static_cast<long>(negative ? 0UL - value : value);
}

float Stream::parseFloat(LookaheadMode lookahead, char ignore) {
  int c = peekNextDigit(lookahead, true);
  if (c < 0) return 0;
  bool negative = false;
  bool fraction = false;
  double value = 0.0;
  double scale = 1.0;
  do {
    if (c == '-') {
      negative = true;
    } else if (c == '.') {
      fraction = true;
    } else if (is_digit(c)) {
      if (fraction) {
        scale *= 0.1;
        value += scale * (c - '0');
      } else {
        value = value * 10 + (c - '0');
      }
    }
    read();
    c = timedPeek();
  } while (is_digit(c) || (c == '.' && !fraction) || (c >= 0 && static_cast<char>(c) == ignore));
  return static_cast<float>(negative ? -value : value);
}

size_t Stream::readBytes(char* buffer, size_t length) {
  size_t count = 0;
  while (count < length) {
    int c = timedRead();
    if (c < 0) break;
    buffer[count++] = static_cast<char>(c);
  }
  return count;
}

size_t Stream::readBytesUntil(char terminator, char* buffer, size_t length) {
  size_t count = 0;
  while (count < length) {
    int c = timedRead();
    if (c < 0 || static_cast<char>(c) == terminator) break;
    buffer[count++] = static_cast<char>(c);
  }
  return count;
}

String Stream::readString() {
  String text;
  for (int c = timedRead(); c >= 0; c = timedRead()) text += static_cast<char>(c);
  return text;
}

String Stream::readStringUntil(char terminator) {
  String text;
  for (int c = timedRead(); c >= 0 && static_cast<char>(c) != terminator; c = timedRead()) text += static_cast<char>(c);
  return text;
}

}  // namespace arduino
}  // namespace hwb
