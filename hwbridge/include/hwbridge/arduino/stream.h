// SPDX-License-Identifier: MIT
// Stream as Arduino has it: reads with a time-out (1000 ms unless
// setTimeout says otherwise, in milliseconds of the monotonic clock, counted
// afresh for each byte awaited), text search and number parsing.
#ifndef HWBRIDGE_ARDUINO_STREAM_H
#define HWBRIDGE_ARDUINO_STREAM_H

#include <cstddef>
#include <cstdint>

#include "hwbridge/arduino/print.h"

namespace hwb {
namespace arduino {

// What parseInt and parseFloat skip before a number: anything, blanks only
// (space, tab, CR, LF), or nothing.
enum LookaheadMode { SKIP_ALL, SKIP_NONE, SKIP_WHITESPACE };
constexpr char NO_IGNORE_CHAR = '\x01';

class Stream : public Print {
 public:
  constexpr Stream() = default;

  virtual int available() = 0;
  // The next byte, or -1 at once when none is there.
  virtual int read() = 0;
  virtual int peek() = 0;

  void setTimeout(unsigned long ms) { timeoutMs_ = ms; }
  unsigned long getTimeout() { return timeoutMs_; }

  // True once the target has come in (the bytes up to its end are taken);
  // false at the terminator or when no byte comes within the time-out.
  bool find(const char* target);
  bool find(const uint8_t* target) { return find(reinterpret_cast<const char*>(target)); }
  bool find(const char* target, size_t length);
  bool find(const uint8_t* target, size_t length) { return find(reinterpret_cast<const char*>(target), length); }
  bool find(char target) { return find(&target, 1); }
  bool findUntil(const char* target, const char* terminator);
  bool findUntil(const uint8_t* target, const char* terminator) {
    return findUntil(reinterpret_cast<const char*>(target), terminator);
  }
  bool findUntil(const char* target, size_t targetLength, const char* terminator, size_t terminatorLength);

  // The first number after what `lookahead` skips, or 0 when none came; the
  // byte after it is left waiting. `ignore` may appear inside the digits.
  long parseInt(LookaheadMode lookahead = SKIP_ALL, char ignore = NO_IGNORE_CHAR);
  float parseFloat(LookaheadMode lookahead = SKIP_ALL, char ignore = NO_IGNORE_CHAR);

  size_t readBytes(char* buffer, size_t length);
  size_t readBytes(uint8_t* buffer, size_t length) { return readBytes(reinterpret_cast<char*>(buffer), length); }
  // Stops at the terminator, which is taken and not stored.
  size_t readBytesUntil(char terminator, char* buffer, size_t length);
  size_t readBytesUntil(char terminator, uint8_t* buffer, size_t length) {
    return readBytesUntil(terminator, reinterpret_cast<char*>(buffer), length);
  }
  String readString();
  String readStringUntil(char terminator);

 protected:
  // The next byte within the time-out, or -1.
  int timedRead();
  int timedPeek();
  // Called while a timed operation has no byte, with the milliseconds left:
  // a stream that can sleep until input comes (a port) does so; any other
  // lets the other threads run.
  virtual void awaitInput(unsigned long ms);

 private:
  int awaitByte(bool take);
  int peekNextDigit(LookaheadMode lookahead, bool detectDecimal);

  unsigned long timeoutMs_ = 1000;
};

}  // namespace arduino
}  // namespace hwb

#endif
