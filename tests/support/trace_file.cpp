// SPDX-License-Identifier: MIT
#include "trace_file.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace hwbtest {

// Provides the test program's temporary directory, numbered paths inside it, and readers for whole
// files and for traces with one event per line. The directory is made on the first call, which
// also registers its removal at exit; temp_path builds on it. The filtered read_trace parses the
// whole file before it picks events.
const std::string& temp_dir() {
  // Never destroyed: the exit handler that removes the directory needs it.
  static const std::string& dir = *[] {
    char name[] = "/tmp/hwbtestXXXXXX";
    if (mkdtemp(name) == nullptr) {
      std::perror("cannot make a temporary directory");
      std::abort();
    }
    auto* made = new std::string(name);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(temp_dir(), ignored);
    });
    return made;
  }();
  return dir;
}

std::vector<hwsim::TraceEvent> read_trace(const std::string& path) {
  std::vector<hwsim::TraceEvent> events;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) events.push_back(hwsim::parse_event(line));
  return events;
}

std::vector<hwsim::TraceEvent> read_trace(const std::string& path, const std::string& ev) {
  std::vector<hwsim::TraceEvent> picked;
  for (hwsim::TraceEvent& e : read_trace(path)) {
    if (e.ev == ev) picked.push_back(std::move(e));
  }
  return picked;
}

std::string read_file(const std::string& path, const std::string& missing) {
  std::ifstream in(path);
  // Only a file that cannot be opened gives `missing`; an empty one gives "".
  if (!in) return missing;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string temp_path(const std::string& name) {
  static int serial = 0;
  // Two calls with "sysfs.log" give different files, such as 1-sysfs.log and 2-sysfs.log.
  return temp_dir() + "/" + std::to_string(++serial) + "-" + name;
}

}  // namespace hwbtest
