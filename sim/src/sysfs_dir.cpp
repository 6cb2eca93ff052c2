// Without the sysfs emulator, /sys/class/gpio is a plain directory: the
// library's writes land in its files, and no edge ever comes.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "board_header.h"
#include "bring_up_parts.h"

namespace hwsim {

namespace {

std::string& made_dir() {
  static std::string* dir = new std::string;
  return *dir;
}

void remove_made_dir() {
  std::error_code ignored;
  std::filesystem::remove_all(made_dir(), ignored);
}

void touch(const std::string& path, const char* content) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return;
  std::fputs(content, f);
  std::fclose(f);
}

}  // namespace

std::string configure_sysfs(const std::string& dir) {
  if (!dir.empty()) return dir;
  char name[] = "/tmp/hwbXXXXXX";  // short: the library's value path must fit 30 characters
  if (mkdtemp(name) == nullptr) {
    std::perror("hwbridge-sim: cannot make the sysfs directory");
    std::exit(2);
  }
  made_dir() = name;
  std::atexit(remove_made_dir);
  touch(made_dir() + "/export", "");
  touch(made_dir() + "/unexport", "");
  for (int pin = 2; pin <= 13; ++pin) {
    std::string line_dir = made_dir() + "/gpio" + std::to_string(header_line(pin));
    mkdir(line_dir.c_str(), 0755);
    touch(line_dir + "/edge", "none\n");
    touch(line_dir + "/value", "0\n");
  }
  return made_dir();
}

}  // namespace hwsim
