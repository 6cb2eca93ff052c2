// SPDX-License-Identifier: MIT
// hwbridge-sysfs: the sysfs GPIO stand-in (sysfs_fs.h) as a program of its
// own, for tests that want the emulator alone, and the virtual board's own
// sysfs server.
//
//   hwbridge-sysfs [--log FILE] [--chip BASE[:LABEL[:NGPIO]]]... MOUNTPOINT
//   hwbridge-sysfs --board
//
// Each --chip presents a gpiochip; the first one is the SoC's GPIO (54 lines
// by default, label "pinctrl-bcm2835"). --log records every write to the
// sysfs files. It runs in the foreground and unmounts on SIGTERM. With
// --board it serves the board that started it (board_server.h).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board_server.h"
#include "sysfs/sysfs_fs.h"

using hwsysfs::Chip;
using hwsysfs::SOC_LABEL;
using hwsysfs::SOC_LINES;

namespace {

constexpr const char* USAGE =
    "usage: hwbridge-sysfs [--log FILE] [--chip BASE[:LABEL[:NGPIO]]]... MOUNTPOINT [FUSE options]\n"
    "       hwbridge-sysfs --board [--chip BASE:LABEL:NGPIO]   (started by the virtual board)\n";

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr, "hwbridge-sysfs: %s\n%s", why, USAGE);
  std::exit(2);
}

Chip parse_chip(const std::string& text, bool first) {
  Chip c{0, first ? SOC_LABEL : "", first ? SOC_LINES : 0};
  size_t colon = text.find(':');
  std::string base = text.substr(0, colon);
  char* end = nullptr;
  long b = std::strtol(base.c_str(), &end, 10);
  if (base.empty() || *end != '\0' || b < 0 || b > 100000) usage(("bad chip '" + text + "'").c_str());
  c.base = static_cast<int>(b);
  if (colon != std::string::npos) {
    std::string rest = text.substr(colon + 1);
    size_t colon2 = rest.find(':');
    c.label = rest.substr(0, colon2);
    if (colon2 != std::string::npos) c.ngpio = std::atoi(rest.c_str() + colon2 + 1);
  }
  if (c.label.empty() || c.ngpio <= 0 || (first && c.ngpio < SOC_LINES)) {
    usage(("bad chip '" + text + "' (the first needs 54 lines or more; others need LABEL:NGPIO)").c_str());
  }
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Chip> chips;
  if (argc >= 2 && std::string(argv[1]) == "--board") {
    if (argc == 4 && std::string(argv[2]) == "--chip") chips.push_back(parse_chip(argv[3], true));
    if (argc != 2 && argc != 4) usage("--board takes one --chip at most");
    return hwsysfs::serve_board(chips);
  }
  std::vector<char*> fuse_args = {argv[0]};
  const char* log_path = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--log" || a == "--chip") && i + 1 >= argc) usage((a + " needs a value").c_str());
    if (a == "--log") {
      log_path = argv[++i];
    } else if (a == "--chip") {
      chips.push_back(parse_chip(argv[++i], chips.empty()));
    } else if (a == "-h" || a == "--help") {
      std::fputs(USAGE, stdout);
      return 0;
    } else {
      fuse_args.push_back(argv[i]);
    }
  }
  if (fuse_args.size() < 2) usage("no mount point");

  if (!hwsysfs::set_up(chips)) usage("chips overlap");
  if (log_path != nullptr) {
    std::FILE* log = std::fopen(log_path, "a");
    if (log == nullptr) {
      std::perror(log_path);
      return 2;
    }
    hwsysfs::log_writes_to(log);
  }

  static char foreground[] = "-f";
  // max_idle_threads spelled out: libfuse 3.14 otherwise warns about its own
  // default on every start.
  static char options[] = "-ofsname=hwbridge-sysfs,subtype=hwbridge-sysfs,max_idle_threads=8";
  fuse_args.push_back(foreground);
  fuse_args.push_back(options);

  return fuse_main(static_cast<int>(fuse_args.size()), fuse_args.data(), &hwsysfs::operations(), nullptr);
}
