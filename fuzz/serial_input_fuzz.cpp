// SPDX-License-Identifier: MIT
// The timed reads, the search and the number parsers over an arbitrary byte
// stream. The stream waits in a pipe that Serial reads as its port; after
// each operation the harness checks the result against its own reading of
// the stream and that exactly the bytes the operation consumed are gone (a
// peeked byte counts as still waiting).
//
// Input: one byte choosing the operation, four bytes of a length or a split
// point, then the stream.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "hwbridge.h"

namespace {

constexpr size_t MAX_STREAM = 32768;  // well inside a pipe's 64 KiB
constexpr long GENEROUS_TIMEOUT_US = 2000000;

struct Port {
  int read_end = -1;
  int write_end = -1;
  Port() {
    int fds[2];
    FUZZ_CHECK(pipe(fds) == 0);
    read_end = fds[0];
    write_end = fds[1];
    fcntl(write_end, F_SETPIPE_SZ, 1 << 17);
    Serial.portFd = read_end;
    Serial.setTimeout(GENEROUS_TIMEOUT_US);
  }
};

Port& port() {
  static Port p;
  return p;
}

void feed(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(port().write_end, bytes.data() + done, bytes.size() - done);
    FUZZ_CHECK(n > 0);
    done += static_cast<size_t>(n);
  }
}

// What is still waiting, the held byte first; leaves the port empty.
std::string left_over() {
  std::string rest;
  int waiting = Serial.available();
  while (waiting-- > 0) rest += static_cast<char>(Serial.read());
  FUZZ_CHECK(Serial.available() == 0);
  return rest;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// Where the number starts: the first '-' or digit.
size_t number_start(const std::string& s) { return s.find_first_of("-0123456789"); }

void check_parse_int(const std::string& stream) {
  size_t i = number_start(stream);
  if (i == std::string::npos) return;  // would wait for ever, as it should
  uint32_t value = 0;
  bool minus = false;
  // A '-' starts the number; only digits go on with it.
  if (stream[i] == '-') {
    minus = true;
  } else {
    value = static_cast<uint32_t>(stream[i] - '0');
  }
  ++i;
  while (i < stream.size() && digit(stream[i])) value = value * 10u + static_cast<uint32_t>(stream[i++] - '0');
  if (i == stream.size()) return;  // the end of the number has not come yet
  feed(stream);
  int got = Serial.parseInt();
  FUZZ_CHECK(got == static_cast<int32_t>(minus ? 0u - value : value));
  FUZZ_CHECK(left_over() == stream.substr(i));
}

void check_parse_float(const std::string& stream) {
  size_t i = number_start(stream);
  if (i == std::string::npos) return;
  bool minus = false, point = false;
  uint32_t value = 0;
  int places = 0;
  for (bool first = true; i < stream.size(); first = false, ++i) {
    char c = stream[i];
    if (first && c == '-') {
      minus = true;
    } else if (c == '.' && !point) {
      point = true;
    } else if (!digit(c)) {
      break;
    } else {
      value = value * 10u + static_cast<uint32_t>(c - '0');
      if (point) ++places;
    }
  }
  // A '-' after the first byte ends the number; so does a second point.
  if (i == stream.size()) return;
  feed(stream);
  float got = Serial.parseFloat();
  float scale = 1.0f;
  for (int p = 0; p < places; ++p) scale = static_cast<float>(scale * 0.1);
  float whole = static_cast<float>(static_cast<int32_t>(minus ? 0u - value : value));
  float want = point ? whole * scale : whole;
  FUZZ_CHECK(std::memcmp(&got, &want, sizeof got) == 0);
  FUZZ_CHECK(left_over() == stream.substr(i));
}

// readBytesUntil stops at `length` bytes or after the terminator, which it
// keeps; a length of 0 or less reads nothing.
void check_read_until(const std::string& stream, int length) {
  char terminator = stream.empty() ? '\n' : stream[0];
  std::string body = stream.empty() ? stream : stream.substr(1);
  size_t want = 0;
  if (length > 0) {
    size_t end = body.find(terminator);
    want = end == std::string::npos ? body.size() : end + 1;
    if (want > static_cast<size_t>(length)) want = static_cast<size_t>(length);
    if (want == body.size() && want < static_cast<size_t>(length) && end == std::string::npos)
      return;  // would time out
  }
  feed(body);
  // Exactly `length` bytes of room: a byte stored past it is an overflow.
  size_t room = length > 0 ? static_cast<size_t>(length) : 0;
  char* buffer = static_cast<char*>(std::malloc(room + 1)) + 1;
  int got = Serial.readBytesUntil(terminator, buffer, length);
  FUZZ_CHECK(got == static_cast<int>(want));
  FUZZ_CHECK(std::string(buffer, want) == body.substr(0, want));
  std::free(buffer - 1);
  FUZZ_CHECK(left_over() == body.substr(want));
}

// One partial match at a time, no looking back: where the search ends. npos
// when the target is not found.
size_t search_end(const std::string& s, const std::string& target, const std::string& terminal, bool* found) {
  size_t t = 0, u = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != target[t]) t = 0;
    if (s[i] == target[t] && ++t == target.size()) {
      *found = true;
      return i + 1;
    }
    if (!terminal.empty()) {
      if (s[i] == terminal[u]) {
        if (++u == terminal.size()) {
          *found = false;
          return i + 1;
        }
      } else {
        u = 0;
      }
    }
  }
  return std::string::npos;
}

// The stream: target, NUL, terminal, NUL, then the bytes searched.
void check_find(const std::string& stream, bool with_terminal) {
  size_t a = stream.find('\0');
  if (a == std::string::npos || a == 0) return;
  std::string target = stream.substr(0, a);
  std::string terminal, body;
  if (with_terminal) {
    size_t b = stream.find('\0', a + 1);
    if (b == std::string::npos) return;
    terminal = stream.substr(a + 1, b - a - 1);
    body = stream.substr(b + 1);
  } else {
    body = stream.substr(a + 1);
  }
  bool found = false;
  size_t end = search_end(body, target, terminal, &found);
  if (end == std::string::npos) return;  // would time out
  feed(body);
  bool got = with_terminal ? Serial.findUntil(target.c_str(), terminal.c_str()) : Serial.find(target.c_str());
  FUZZ_CHECK(got == found);
  FUZZ_CHECK(left_over() == body.substr(end));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5 || size - 5 > MAX_STREAM) return -1;
  int32_t length;
  std::memcpy(&length, data + 1, sizeof length);
  std::string stream(reinterpret_cast<const char*>(data) + 5, size - 5);
  port();  // Serial reads the pipe also when nothing is fed
  switch (data[0] % 5) {
    case 0: check_parse_int(stream); break;
    case 1: check_parse_float(stream); break;
    case 2: check_read_until(stream, length % 70000); break;
    case 3: check_find(stream, false); break;
    case 4: check_find(stream, true); break;
  }
  return 0;
}
