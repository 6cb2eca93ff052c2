// SPDX-License-Identifier: MIT
// The directory standing in for /sys/class/gpio. Unless the settings name
// one, the board's sysfs server makes a short one and serves the sysfs
// stand-in there; where FUSE cannot be used it says so once, and the
// directory stays plain: the library's writes land in its files, and no edge
// ever comes. Without a server the board makes the plain directory itself.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "board_header.h"
#include "board_kind.h"
#include "bring_up_parts.h"
#include "made_files.h"
#include "sysfs/sysfs_served.h"

namespace hwsim {

namespace {

// A directory of the board's own, gone with the program.
std::string own_dir() {
  std::string name = make_own_dir("/tmp/hwbXXXXXX");  // short: the library's value path must fit 30 characters
  if (name.empty()) {
    std::perror("hwbridge-sim: cannot make the sysfs directory");
    std::exit(2);
  }
  return name;
}

void make_plain(const std::string& dir) {
  write_whole_file(dir + "/export", "");
  write_whole_file(dir + "/unexport", "");
  // A chosen board's GPIO chip as its kernel numbers it; the default board's
  // lines are numbered from 0, with no chip shown.
  int base = 0;
  if (const BoardKind* kind = board_kind()) {
    base = kind->sysfs_base;
    std::string chip = dir + "/gpiochip" + std::to_string(base);
    mkdir(chip.c_str(), 0755);
    write_whole_file(chip + "/base", std::to_string(base) + "\n");
    write_whole_file(chip + "/label", std::string(gpio_chip_label()) + "\n");
    write_whole_file(chip + "/ngpio", std::to_string(gpio_chip_lines()) + "\n");
  }
  for (int pin = 2; pin <= 13; ++pin) {
    std::string line_dir = dir + "/gpio" + std::to_string(base + header_line(pin));
    mkdir(line_dir.c_str(), 0755);
    write_whole_file(line_dir + "/edge", "none\n");
    write_whole_file(line_dir + "/value", "0\n");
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
