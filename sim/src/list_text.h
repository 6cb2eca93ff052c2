// Pieces of the device lists' text (HWBRIDGE_SIM_I2C, HWBRIDGE_SIM_SPI).
#ifndef HWSIM_LIST_TEXT_H
#define HWSIM_LIST_TEXT_H

#include <cstdint>
#include <string>
#include <vector>

namespace hwsim {

// Decimal, or hex after "0x"; the whole text, nothing else, at most 2^32 - 1.
bool number(const std::string& text, uint64_t& value);

// The pieces between separators; one empty piece for an empty text.
std::vector<std::string> split(const std::string& text, char sep);

}  // namespace hwsim

#endif
