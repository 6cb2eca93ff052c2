// SPDX-License-Identifier: MIT
// Reads a virtual board's waveform (VCD): the changes of each one-bit signal
// after its initial values, by the signal's name.
#ifndef HWBRIDGE_TEST_VCD_FILE_H
#define HWBRIDGE_TEST_VCD_FILE_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace hwbtest {

struct Vcd {
  uint64_t ticks_per_us = 1;  // from $timescale: 1 for 1us, 1000 for 1ns
  // (time in ticks, level) of each signal, in the order they were written.
  std::map<std::string, std::vector<std::pair<uint64_t, int>>> changes;
};

Vcd read_vcd(const std::string& path);

}  // namespace hwbtest

#endif
