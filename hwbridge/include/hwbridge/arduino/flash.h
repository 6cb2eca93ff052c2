// SPDX-License-Identifier: MIT
// Program-memory texts and tables, as a sketch for an AVR board writes
// them. A Pi has one address space: PROGMEM places nothing, F("x") is the
// text itself under a type of its own (so that print and String can take it
// apart from a char pointer), and the pgm_read_ calls are plain loads.
#ifndef HWBRIDGE_ARDUINO_FLASH_H
#define HWBRIDGE_ARDUINO_FLASH_H

#include <cstdint>
#include <cstring>

// Never defined: a pointer to one is a pointer to a char text. Outside
// hwb::arduino, as Arduino's own, so that a library's declaration of it names
// the same type.
class __FlashStringHelper;

#define PROGMEM
#define PGM_P const char*
#define PSTR(text) (text)
#define F(text) (reinterpret_cast<const __FlashStringHelper*>(PSTR(text)))

namespace hwb::arduino {

// Loads through memcpy, so that a table of any element type may be read
// this way without breaking the aliasing rules.
template <typename T>
T flash_load(const void* address) {
  T value;
  std::memcpy(&value, address, sizeof value);
  return value;
}

inline uint8_t pgm_read_byte(const void* address) { return flash_load<uint8_t>(address); }
inline uint16_t pgm_read_word(const void* address) { return flash_load<uint16_t>(address); }
inline uint32_t pgm_read_dword(const void* address) { return flash_load<uint32_t>(address); }
inline float pgm_read_float(const void* address) { return flash_load<float>(address); }
inline void* pgm_read_ptr(const void* address) { return flash_load<void*>(address); }

}  // namespace hwb::arduino

#define pgm_read_byte_near(address) pgm_read_byte(address)
#define pgm_read_word_near(address) pgm_read_word(address)
#define pgm_read_dword_near(address) pgm_read_dword(address)

#define memcpy_P memcpy
#define strcpy_P strcpy
#define strncpy_P strncpy
#define strcat_P strcat
#define strcmp_P strcmp
#define strlen_P strlen

#endif
