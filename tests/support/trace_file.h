// Reads a virtual board's trace file (one JSON object per line).
#ifndef HWBRIDGE_TEST_TRACE_FILE_H
#define HWBRIDGE_TEST_TRACE_FILE_H

#include <string>
#include <vector>

namespace hwbtest {

struct TraceLine {
  std::string json;
  std::string ev;
  long long num(const char* key, long long fallback = -1) const;
  // The numbers of an array field such as "data":[65,84].
  std::vector<int> array(const char* key) const;
};

std::vector<TraceLine> read_trace(const std::string& path);
std::vector<TraceLine> read_trace(const std::string& path, const std::string& ev);

// The whole content of a file; `missing` when it cannot be opened.
std::string read_file(const std::string& path, const std::string& missing = "");

// A temporary directory of this test program, removed when it ends, and a
// fresh path inside it.
const std::string& temp_dir();
std::string temp_path(const std::string& name);

}  // namespace hwbtest

#endif
