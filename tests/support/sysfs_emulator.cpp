// SPDX-License-Identifier: MIT
#include "sysfs_emulator.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "trace_file.h"

namespace hwbtest {

namespace {

constexpr int MOUNT_TIMEOUT_MS = 10000;

const char* emulator_path() {
#ifdef SYSFS_EMULATOR_PATH
  return SYSFS_EMULATOR_PATH;
#else
  return nullptr;
#endif
}

// The device of `dir`, or 0 when it cannot be looked at (a dead mount).
dev_t device_of(const std::string& dir) {
  struct stat st;
  return stat(dir.c_str(), &st) == 0 ? st.st_dev : 0;
}

}  // namespace

std::string SysfsEmulator::unavailable() {
  if (emulator_path() == nullptr) return "hwbridge-sysfs was not built (libfuse3 was not found at configure time)";
  if (access("/dev/fuse", F_OK) != 0) return "there is no /dev/fuse on this machine";
  if (access("/dev/fuse", R_OK | W_OK) != 0) return "this user may not open /dev/fuse";
  if (geteuid() != 0 && access("/usr/bin/fusermount3", X_OK) != 0 && access("/bin/fusermount3", X_OK) != 0) {
    return "not root, and there is no fusermount3 to mount with";
  }
  return "";
}

SysfsEmulator::Started SysfsEmulator::start(const std::string& dir, const std::vector<std::string>& args,
                                            std::string* why) {
  *why = unavailable();
  if (!why->empty()) return Started::FuseUnusable;
  if (dir.empty()) {
    char name[] = "/tmp/hwbsXXXXXX";  // short: the library's value path has at most 30 characters
    if (mkdtemp(name) == nullptr) {
      *why = std::string("mkdtemp: ") + std::strerror(errno);
      return Started::Failed;
    }
    dir_ = name;
    own_dir_ = true;
  } else {
    dir_ = dir;
  }
  log_ = temp_path("sysfs.log");
  std::string err_path = temp_path("sysfs.err");

  std::vector<std::string> argv_s = {emulator_path(), "--log", log_};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  argv_s.push_back(dir_);
  std::vector<char*> argv;
  for (std::string& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The directory may be a mount already (the board's own stand-in): the
  // emulator is up once another file system shows there.
  below_ = device_of(dir_);
  pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // Unmount (through its SIGTERM handling) if the test dies first.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }

  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(MOUNT_TIMEOUT_MS);
  while (device_of(dir_) == below_) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      std::string err = hwbtest::read_file(err_path);
      *why = "hwbridge-sysfs ended before mounting (status " + std::to_string(WEXITSTATUS(status)) + "): " + err;
      // Mounting is a privilege: in a container without it, FUSE is not usable.
      bool refused =
          err.find("not permitted") != std::string::npos || err.find("ermission denied") != std::string::npos;
      return refused ? Started::FuseUnusable : Started::Failed;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      *why = "hwbridge-sysfs did not mount within 10 s: " + hwbtest::read_file(err_path);
      stop();
      return Started::Failed;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  why->clear();
  return Started::Up;
}

void SysfsEmulator::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  // It unmounts on SIGTERM; a mount left behind all the same (a dead one
  // cannot even be looked at) goes lazily, and what was below stays.
  if (!dir_.empty() && device_of(dir_) != below_) umount2(dir_.c_str(), MNT_DETACH);
  if (own_dir_) rmdir(dir_.c_str());
  own_dir_ = false;
}

std::vector<SysfsWrite> SysfsEmulator::writes() const {
  std::vector<SysfsWrite> out;
  for (const hwsim::TraceEvent& t : read_trace(log_, "write")) {
    std::string data;
    for (int b : t.array("data")) data.push_back(static_cast<char>(b));
    out.push_back({t.str("file"), data, static_cast<int>(t.num("result"))});
  }
  return out;
}

void sysfs_set_level(const std::string& dir, unsigned line, int level) {
  std::ofstream(dir + "/.control") << line << "=" << level << "\n";
}

SysfsLine sysfs_line(const std::string& dir, int number) {
  std::ifstream in(dir + "/.control");
  std::string text;
  std::string prefix = "gpio" + std::to_string(number) + " ";
  SysfsLine line;
  while (std::getline(in, text)) {
    if (text.compare(0, prefix.size(), prefix) != 0) continue;
    char edge[16] = "";
    int bcm = 0;
    if (std::sscanf(text.c_str() + prefix.size(), "line=%d edge=%15s level=%d open=%d waiting=%d changes=%u", &bcm,
                    edge, &line.level, &line.open, &line.waiting, &line.changes) == 6) {
      line.exported = true;
      line.edge = edge;
    }
  }
  return line;
}

bool sysfs_wait_waiting(const std::string& dir, int number, int files, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    SysfsLine line = sysfs_line(dir, number);
    if (line.open == files && line.waiting == files) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace hwbtest
