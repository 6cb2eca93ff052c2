// SPDX-License-Identifier: MIT
#include "vcd_file.h"

#include <sstream>

#include "trace_file.h"

namespace hwbtest {

// Goes through the waveform once: $var lines map ids to names, then, after a line starting with
// $end, times and one-bit changes are collected by name. A file that cannot be opened gives no
// changes.
Vcd read_vcd(const std::string& path) {
  Vcd vcd;
  std::map<std::string, std::string> names;  // by id
  std::istringstream in(read_file(path));
  std::string line;
  uint64_t t = 0;
  bool dumped = false;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string w, kind, size, id, name;
    words >> w;
    if (w == "$timescale") {
      words >> size;
      if (size == "1ns") vcd.ticks_per_us = 1000;
    } else if (w == "$var") {
      words >> kind >> size >> id >> name;
      names[id] = name;
    } else if (w == "$end") {
      dumped = true;  // of $dumpvars: the changes follow
    } else if (dumped && !w.empty() && w[0] == '#') {
      t = std::stoull(w.substr(1));
    } else if (dumped && !w.empty() && (w[0] == '0' || w[0] == '1')) {
      auto name_of = names.find(w.substr(1));
      // After "#40", the line "1!" adds (40, 1) to the signal whose id is "!".
      if (name_of != names.end()) vcd.changes[name_of->second].emplace_back(t, w[0] - '0');
    }
  }
  return vcd;
}

}  // namespace hwbtest
