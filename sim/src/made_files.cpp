// SPDX-License-Identifier: MIT
#include "made_files.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "reaper.h"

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
    if (owner != getpid()) continue;
    std::filesystem::remove_all(path, ignored);
    forget(path);
  }
}

void remove_at_exit(const std::string& path) {
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(remove_made); });
  made().emplace_back(path, getpid());
}

// The reaper works from /.
std::string absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[4096];
  return getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" + path : path;
}

}  // namespace

std::string make_own_dir(const char* pattern) {
  std::string name = pattern;
  if (has_reaper()) {
    name = reaper_make_dir(pattern);
  } else if (mkdtemp(name.data()) == nullptr) {
    name.clear();
  }
  if (!name.empty()) remove_at_exit(name);
  return name;
}

int make_own_fifo(const std::string& path) {
  std::string where = absolute(path);
  int error = has_reaper() ? reaper_make_fifo(where) : mkfifo(where.c_str(), 0600) == 0 ? 0 : errno;
  if (error == 0) remove_at_exit(where);
  return error;
}

void write_whole_file(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace hwsim
