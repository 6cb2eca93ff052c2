// The directory standing in for /sys/class/gpio. Unless the settings name
// one, the board makes a short one and serves the sysfs stand-in there; where
// FUSE cannot be used it says so once, and the directory stays plain: the
// library's writes land in its files, and no edge ever comes.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "board_header.h"
#include "bring_up_parts.h"
#include "sysfs/sysfs_served.h"

namespace hwsim {

namespace {

struct Plain {
  std::string dir;
  pid_t owner = 0;
};

Plain& plain() {
  static Plain* p = new Plain;
  return *p;
}

// Only the process that made it, not a child that exits.
void remove_plain_dir() {
  if (plain().owner != getpid()) return;
  std::error_code ignored;
  std::filesystem::remove_all(plain().dir, ignored);
}

void touch(const std::string& path, const char* content) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return;
  std::fputs(content, f);
  std::fclose(f);
}

void make_plain(const std::string& dir) {
  plain() = Plain{dir, getpid()};
  std::atexit(remove_plain_dir);
  touch(dir + "/export", "");
  touch(dir + "/unexport", "");
  for (int pin = 2; pin <= 13; ++pin) {
    std::string line_dir = dir + "/gpio" + std::to_string(header_line(pin));
    mkdir(line_dir.c_str(), 0755);
    touch(line_dir + "/edge", "none\n");
    touch(line_dir + "/value", "0\n");
  }
}

}  // namespace

std::string configure_sysfs(const std::string& dir) {
  if (!dir.empty()) return dir;
  char name[] = "/tmp/hwbXXXXXX";  // short: the library's value path must fit 30 characters
  if (mkdtemp(name) == nullptr) {
    std::perror("hwbridge-sim: cannot make the sysfs directory");
    std::exit(2);
  }
  std::string why = serve_sysfs(name);
  if (!why.empty()) {
    std::fprintf(stderr, "hwbridge-sim: pin-change callbacks will not fire: %s\n", why.c_str());
    make_plain(name);
  }
  return name;
}

}  // namespace hwsim
