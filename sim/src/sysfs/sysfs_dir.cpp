// The directory standing in for /sys/class/gpio. Unless the settings name
// one, the board's sysfs server makes a short one and serves the sysfs
// stand-in there; where FUSE cannot be used it says so once, and the
// directory stays plain: the library's writes land in its files, and no edge
// ever comes. Without a server the board makes the plain directory itself.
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

// A directory of the board's own, removed at exit.
std::string own_dir() {
  char name[] = "/tmp/hwbXXXXXX";  // short: the library's value path must fit 30 characters
  if (mkdtemp(name) == nullptr) {
    std::perror("hwbridge-sim: cannot make the sysfs directory");
    std::exit(2);
  }
  plain() = Plain{name, getpid()};
  std::atexit(remove_plain_dir);
  return name;
}

void touch(const std::string& path, const char* content) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return;
  std::fputs(content, f);
  std::fclose(f);
}

void make_plain(const std::string& dir) {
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
  SysfsServed served = serve_sysfs();
  if (served.why.empty()) return served.dir;
  std::fprintf(stderr, "hwbridge-sim: pin-change callbacks will not fire: %s\n", served.why.c_str());
  if (served.dir.empty()) served.dir = own_dir();
  make_plain(served.dir);
  return served.dir;
}

}  // namespace hwsim
