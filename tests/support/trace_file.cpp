#include "trace_file.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace hwbtest {

namespace {

const char* find_value(const std::string& json, const char* key) {
  std::string needle = std::string("\"") + key + "\":";
  size_t at = json.find(needle);
  return at == std::string::npos ? nullptr : json.c_str() + at + needle.size();
}

}  // namespace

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

long long TraceLine::num(const char* key, long long fallback) const {
  const char* v = find_value(json, key);
  return v == nullptr ? fallback : std::strtoll(v, nullptr, 10);
}

std::vector<int> TraceLine::array(const char* key) const {
  std::vector<int> values;
  const char* v = find_value(json, key);
  if (v == nullptr || *v != '[') return values;
  ++v;
  while (*v != ']' && *v != '\0') {
    char* end = nullptr;
    long value = std::strtol(v, &end, 10);
    if (end == v) break;  // not a number: the array is malformed
    values.push_back(static_cast<int>(value));
    v = *end == ',' ? end + 1 : end;
  }
  return values;
}

std::vector<TraceLine> read_trace(const std::string& path) {
  std::vector<TraceLine> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    TraceLine t{line, ""};
    const char* ev = find_value(line, "ev");
    if (ev != nullptr && *ev == '"') {
      const char* end = std::strchr(ev + 1, '"');
      if (end != nullptr) t.ev.assign(ev + 1, end);
    }
    lines.push_back(std::move(t));
  }
  return lines;
}

std::vector<TraceLine> read_trace(const std::string& path, const std::string& ev) {
  std::vector<TraceLine> picked;
  for (TraceLine& t : read_trace(path)) {
    if (t.ev == ev) picked.push_back(std::move(t));
  }
  return picked;
}

std::string read_file(const std::string& path, const std::string& missing) {
  std::ifstream in(path);
  if (!in) return missing;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string temp_path(const std::string& name) {
  static int serial = 0;
  return temp_dir() + "/" + std::to_string(++serial) + "-" + name;
}

}  // namespace hwbtest
