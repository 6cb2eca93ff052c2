// SPDX-License-Identifier: MIT
// The number-to-text calls an Uno's C library has beyond the standard's,
// which sketches use to format without Print: itoa and its kin, dtostrf.
// Each writes into the caller's buffer, which must hold the text and its
// NUL, and returns it.
#ifndef HWBRIDGE_ARDUINO_NUMBER_CONVERSIONS_H
#define HWBRIDGE_ARDUINO_NUMBER_CONVERSIONS_H

namespace hwb::arduino {

// Digits in `radix` (2 to 36) with lower-case letters; a minus sign only in
// base 10, otherwise a negative value's bits as its unsigned type's. Any
// other radix gives "".
char* itoa(int value, char* text, int radix);
char* ltoa(long value, char* text, int radix);
char* utoa(unsigned int value, char* text, int radix);
char* ultoa(unsigned long value, char* text, int radix);

// `value` with `prec` places, right-aligned in at least `width` characters
// (left-aligned for a negative width), as printf's "%*.*f".
char* dtostrf(double value, signed char width, unsigned char prec, char* text);

}  // namespace hwb::arduino

#endif
