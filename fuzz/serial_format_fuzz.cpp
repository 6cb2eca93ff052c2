// SPDX-License-Identifier: MIT
// The integer texts (int2bin, int2hex, int2oct) and the float rendering of
// print, for any value and digit count. Each text is read back and must give
// the value again: the integers exactly, the float within half a unit of its
// last place.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "hwbridge.h"

namespace {

// Digits of a base, no sign, no prefix, no leading zero; 0 is the empty
// text for base 2 and "0" for the others.
void check_int_text(char* text, unsigned base, int value) {
  FUZZ_CHECK(text != nullptr);
  std::string t(text);
  std::free(text);
  uint32_t pattern = static_cast<uint32_t>(value);
  if (pattern == 0) {
    FUZZ_CHECK(t == (base == 2 ? "" : "0"));
    return;
  }
  FUZZ_CHECK(!t.empty() && t[0] != '0');
  uint64_t back = 0;
  for (char c : t) {
    unsigned d = c >= '0' && c <= '9' ? unsigned(c - '0') : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10) : 99;
    FUZZ_CHECK(d < base);
    back = back * base + d;
    FUZZ_CHECK(back <= UINT32_MAX);
  }
  FUZZ_CHECK(back == pattern);
}

int& port_fds() {
  static int fds[2] = {-1, -1};
  if (fds[0] < 0) {
    FUZZ_CHECK(pipe(fds) == 0);
    Serial.portFd = fds[1];
  }
  return fds[0];
}

// What print(value, digits) sent.
std::string printed(float value, int digits) {
  int in = port_fds();
  Serial.print(value, digits);
  std::string out;
  char buf[4096];
  // The rendering is written whole before print returns.
  int waiting = 0;
  while (::ioctl(in, FIONREAD, &waiting) == 0 && waiting > 0) {
    ssize_t n = read(in, buf, sizeof buf);
    FUZZ_CHECK(n > 0);
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

void check_float(float value, int digits) {
  std::string text = printed(value, digits);
  int places = digits < 0 ? 0 : digits;
  if (std::isnan(value)) {
    FUZZ_CHECK(text == "nan" || text == "-nan");
    return;
  }
  if (std::isinf(value)) {
    FUZZ_CHECK(text == (value > 0 ? "inf" : "-inf"));
    return;
  }
  size_t point = text.find('.');
  FUZZ_CHECK(places == 0 ? point == std::string::npos : text.size() - point - 1 == static_cast<size_t>(places));
  char* end = nullptr;
  double back = std::strtod(text.c_str(), &end);
  FUZZ_CHECK(*end == '\0');
  // Rounded to the places asked for; past double's precision the text is
  // exact binary expansion, so the bound never drops below one ulp.
  double half_unit = 0.5 * std::pow(10.0, -places);
  double ulp = std::fabs(static_cast<double>(value)) * 0x1p-52;
  FUZZ_CHECK(std::fabs(back - static_cast<double>(value)) <= half_unit + ulp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return -1;
  int32_t value;
  int32_t digits;
  std::memcpy(&value, data, 4);
  std::memcpy(&digits, data + 4, 4);
  check_int_text(Serial.int2bin(value), 2, value);
  check_int_text(Serial.int2oct(value), 8, value);
  check_int_text(Serial.int2hex(value), 16, value);
  float f;
  std::memcpy(&f, data, 4);
  // Negative counts of any size; positive ones up to what a long double text
  // can hold in a pipe.
  check_float(f, digits < 0 ? digits : digits % 400);
  return 0;
}
