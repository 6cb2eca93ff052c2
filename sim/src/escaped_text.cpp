// SPDX-License-Identifier: MIT
#include "escaped_text.h"

#include <cstdio>

namespace hwsim {

void append_escaped(std::string& text, const char* data, size_t n, char quote) {
  for (size_t i = 0; i < n; ++i) {
    auto c = static_cast<unsigned char>(data[i]);
    if (c == quote || c == '\\') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (c == '\r' || c == '\n' || c == '\t') {
      text += c == '\r' ? "\\r" : c == '\n' ? "\\n" : "\\t";
    } else if (c < 0x20 || c > 0x7E) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      text += esc;
    } else {
      text += static_cast<char>(c);
    }
  }
}

std::string escaped(const char* data, size_t n, char quote) {
  std::string text;
  append_escaped(text, data, n, quote);
  return text;
}

std::string quoted(const std::string& bytes) { return "'" + escaped(bytes.data(), bytes.size(), '\'') + "'"; }

}  // namespace hwsim
