// SPDX-License-Identifier: MIT
#include "device_support/list_text.h"

namespace hwsim {

// Strict text parsing for the device lists: number() accepts a text only if every character is a
// digit of its base, and split() cuts at each separator, keeping empty pieces.
bool number(const std::string& text, uint64_t& value) {
  // A bare "0x" counts as decimal and fails at the 'x'.
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  size_t at = hex ? 2 : 0;
  if (at == text.size()) return false;
  value = 0;
  for (; at < text.size(); ++at) {
    char c = text[at];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    value = value * (hex ? 16 : 10) + digit;
    // Checking after each digit keeps the 64-bit value from wrapping, however long the text.
    if (value > 0xFFFFFFFFu) return false;
  }
  return true;
}

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(sep, start);
    // Without a further separator the count exceeds the rest and substr stops at the end; "a,"
    // gives "a" and "".
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

}  // namespace hwsim
