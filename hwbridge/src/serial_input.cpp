// SPDX-License-Identifier: MIT
// SerialPi: timed reads, text search and number parsing. The timed operations
// poll without sleeping and measure their time-out in the process's CPU time,
// so they wait longer in wall-clock time on a busy machine. Every operation
// here takes its bytes through takeByte, so a byte that peek left comes first.
#include <time.h>

#include <cstdint>
#include <cstring>

#include "hwbridge.h"
#include "serial_internal.h"

namespace {

constexpr long NS_PER_S = 1000000000L;
constexpr int64_t US_PER_S = 1000000;
constexpr int64_t NS_PER_US = 1000;

bool is_digit(int c) { return c >= '0' && c <= '9'; }

void start_clock(SerialPi& port) { clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &port.timeStart); }

// The test at the end of every pass, whether or not it took a byte.
bool timed_out(SerialPi& port) {
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &port.timeNow);
  timespec elapsed = port.timeDiff(port.timeStart, port.timeNow);
  int64_t us = static_cast<int64_t>(elapsed.tv_sec) * US_PER_S + elapsed.tv_nsec / NS_PER_US;
  return us > port.timeoutUs;
}

}  // namespace

timespec SerialPi::timeDiff(timespec start, timespec end) {
  timespec diff;
  if (end.tv_nsec < start.tv_nsec) {
    diff.tv_sec = end.tv_sec - start.tv_sec - 1;
    diff.tv_nsec = end.tv_nsec + NS_PER_S - start.tv_nsec;
  } else {
    diff.tv_sec = end.tv_sec - start.tv_sec;
    diff.tv_nsec = end.tv_nsec - start.tv_nsec;
  }
  return diff;
}

int SerialPi::readBytes(char message[], int size) {
  start_clock(*this);
  int count = 0;
  while (count < size) {
    if (available() > 0) {
      int byte = takeByte();
      if (byte >= 0) message[count++] = static_cast<char>(byte);
    }
    if (timed_out(*this)) break;
  }
  return count;
}

int SerialPi::readBytesUntil(char character, char buffer[], int length) {
  start_clock(*this);
  int count = 0;
  while (count < length && (count == 0 || buffer[count - 1] != character)) {
    if (available() > 0) {
      int byte = takeByte();
      if (byte >= 0) buffer[count++] = static_cast<char>(byte);
    }
    if (timed_out(*this)) break;
  }
  return count;
}

// One partial position per text and no looking back: a target whose start
// repeats inside it can be missed ("aab" is not found in "aaab").
bool SerialPi::findUntil(const char* target, const char* terminal) {
  size_t targetLen = std::strlen(target);
  size_t terminalLen = terminal != nullptr ? std::strlen(terminal) : 0;
  size_t targetIndex = 0;
  size_t terminalIndex = 0;
  start_clock(*this);
  if (targetLen == 0) return true;

  for (;;) {
    if (available() > 0) {
      int byte = takeByte();
      if (byte >= 0) {
        char c = static_cast<char>(byte);
        if (c != target[targetIndex]) targetIndex = 0;
        if (c == target[targetIndex] && ++targetIndex == targetLen) return true;
        if (terminalLen > 0) {
          if (c == terminal[terminalIndex]) {
            if (++terminalIndex == terminalLen) return false;
          } else {
            terminalIndex = 0;
          }
        }
      }
    }
    if (timed_out(*this)) return false;
  }
}

bool SerialPi::find(const char* target) { return findUntil(target, nullptr); }

// Only '-' and digits begin a number; everything before is junk. A port that
// fails before the number begins ends the program: no byte will ever come,
// and waiting on would spin on the failed reads.
int SerialPi::skipToNumber() {
  int c = peek();
  while (c != '-' && !is_digit(c)) {
    if (c < 0) hwb::port_failed();
    takeByte();
    c = peek();
  }
  return c;
}

// The parsers wait for as long as it takes; the byte after the number is
// only peeked, so it stays waiting. A port that fails once the number has
// begun ends it as any other byte that is not part of it would. Digits accumulate in unsigned 32-bit
// arithmetic: a number too long for an int wraps as the target's int would.
int SerialPi::parseInt() {
  int c = skipToNumber();

  uint32_t value = 0;
  bool minus = false;
  do {
    if (c == '-') {
      minus = true;
    } else {
      value = value * 10u + static_cast<uint32_t>(c - '0');
    }
    takeByte();
    c = peek();
  } while (is_digit(c));

  return static_cast<int32_t>(minus ? 0u - value : value);
}

// The integer and fraction digits gather in one int; the scale is a float
// stepped by 0.1 in double precision.
float SerialPi::parseFloat() {
  int c = skipToNumber();

  uint32_t value = 0;
  float scale = 1.0f;
  bool minus = false;
  bool point = false;
  do {
    if (c == '-') {
      minus = true;
    } else if (c == '.') {
      point = true;
    } else {
      value = value * 10u + static_cast<uint32_t>(c - '0');
      if (point) scale = static_cast<float>(scale * 0.1);
    }
    takeByte();
    c = peek();
  } while (is_digit(c) || (c == '.' && !point));

  int signedValue = static_cast<int32_t>(minus ? 0u - value : value);
  float result = static_cast<float>(signedValue);
  return point ? result * scale : result;
}
