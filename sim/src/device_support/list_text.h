// SPDX-License-Identifier: MIT
// Pieces of the device lists' text (HWBRIDGE_SIM_I2C, HWBRIDGE_SIM_SPI).
#ifndef HWSIM_LIST_TEXT_H
#define HWSIM_LIST_TEXT_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace hwsim {

// Decimal, or hex after "0x"; the whole text, nothing else, at most 2^32 - 1.
bool number(const std::string& text, uint64_t& value);

// The pieces between separators; one empty piece for an empty text.
std::vector<std::string> split(const std::string& text, char sep);

// The key=value pairs after a device's ':', comma-separated: image=PATH
// names the file that backs the device's cells, the others are numbers that
// the device's set() takes. The image holds the contents the pairs start
// from, so it is read first wherever it stands, and the pairs then change it
// in their order; a device has one image. On failure says why.
template <class Device>
bool set_pairs(const std::string& text, Device& device, std::string& why) {
  std::vector<std::string> pairs = split(text, ',');
  auto is_image = [](const std::string& pair) { return pair.compare(0, 6, "image=") == 0; };
  auto image = std::find_if(pairs.begin(), pairs.end(), is_image);
  if (image != pairs.end()) {
    auto second = std::find_if(image + 1, pairs.end(), is_image);
    if (second != pairs.end()) {
      why = "'" + *second + "': the device has an image already";
      return false;
    }
    if (!device.image(image->substr(6), why)) return false;
  }
  for (const std::string& pair : pairs) {
    if (is_image(pair)) continue;
    size_t eq = pair.find('=');
    uint64_t key = 0, value = 0;
    if (eq == std::string::npos || !number(pair.substr(0, eq), key) || !number(pair.substr(eq + 1), value) ||
        !device.set(static_cast<unsigned>(key), static_cast<unsigned>(value))) {
      why = "'" + pair + "' is not " + device.pairs();
      return false;
    }
  }
  return true;
}

}  // namespace hwsim

#endif
