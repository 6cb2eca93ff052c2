// SPDX-License-Identifier: MIT
// The text Print gives a value with a point.
#ifndef HWBRIDGE_ARDUINO_FLOAT_DIGITS_H
#define HWBRIDGE_ARDUINO_FLOAT_DIGITS_H

#include <string>

namespace hwb {
namespace arduino {

std::string float_digits(double value, int digits);

}  // namespace arduino
}  // namespace hwb

#endif
