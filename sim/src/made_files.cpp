// SPDX-License-Identifier: MIT
#include "made_files.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

namespace hwsim {

namespace {

using Made = std::vector<std::pair<std::string, pid_t>>;

Made& made() {
  static Made* m = new Made;  // never destroyed: read at exit
  return *m;
}

void remove_made() {
  for (const auto& [path, owner] : made()) {
    std::error_code ignored;
    if (owner == getpid()) std::filesystem::remove_all(path, ignored);
  }
}

}  // namespace

void remove_at_exit(const std::string& path) {
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(remove_made); });
  made().emplace_back(path, getpid());
}

void write_whole_file(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace hwsim
