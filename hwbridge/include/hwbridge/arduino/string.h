// SPDX-License-Identifier: MIT
// Stand-in for Arduino's String until the full class lands: what Stream
// and Print use of it.
#ifndef HWBRIDGE_ARDUINO_STRING_H
#define HWBRIDGE_ARDUINO_STRING_H

#include <string>

namespace hwb {
namespace arduino {

class String {
 public:
  String() = default;
  String(const char* text) : text_(text) {}  // NOLINT: implicit, as Arduino's
  String& operator+=(char c) {
    text_ += c;
    return *this;
  }
  const char* c_str() const { return text_.c_str(); }
  unsigned int length() const { return static_cast<unsigned int>(text_.size()); }

 private:
  std::string text_;
};

}  // namespace arduino
}  // namespace hwb

#endif
