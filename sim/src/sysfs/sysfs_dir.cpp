// The directory standing in for /sys/class/gpio. Unless the settings name
// one, the board makes a short one and serves the sysfs stand-in there; where
// FUSE cannot be used it says so once, and the directory stays plain: the
// library's writes land in its files, and no edge ever comes.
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

void make_plain(const std::string& dir) {
  remove_at_exit(dir);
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
