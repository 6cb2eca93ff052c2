// SPDX-License-Identifier: MIT
// Runs hwbridge-sysfs (the FUSE stand-in for /sys/class/gpio) on a directory
// for a test, and reads and drives it through its log and control file.
#ifndef HWBRIDGE_TEST_SYSFS_EMULATOR_H
#define HWBRIDGE_TEST_SYSFS_EMULATOR_H

#include <sys/types.h>

#include <ostream>
#include <string>
#include <vector>

namespace hwbtest {

// One write that reached the emulator, as its log shows it.
struct SysfsWrite {
  std::string file;  // relative to the mount, e.g. "gpio18/edge"
  std::string data;  // the bytes written
  int result;        // what the write returned: the count, or -errno
  bool operator==(const SysfsWrite& o) const { return file == o.file && data == o.data && result == o.result; }
  friend void PrintTo(const SysfsWrite& w, std::ostream* os) {
    *os << w.file << " \"" << w.data << "\" -> " << w.result;
  }
};

// What the control file tells about one exported GPIO.
struct SysfsLine {
  bool exported = false;
  std::string edge;
  int level = 0;
  int open = 0;          // value files open on it
  int waiting = 0;       // of those, the ones asleep in poll with nothing new to report
  unsigned changes = 0;  // level changes taken so far, modulo 2^31
};

class SysfsEmulator {
 public:
  // Why the emulator cannot run on this machine, or "" when it can.
  static std::string unavailable();

  SysfsEmulator() = default;
  SysfsEmulator(const SysfsEmulator&) = delete;
  SysfsEmulator& operator=(const SysfsEmulator&) = delete;
  ~SysfsEmulator() { stop(); }

  enum class Started { Up, FuseUnusable, Failed };
  // Mounts on `dir` (a fresh short directory of its own when empty) with
  // extra arguments such as {"--chip", "512"}, and waits until the mount is
  // up. FuseUnusable: this machine cannot mount FUSE (no emulator built, no
  // /dev/fuse, no permission); `why` says which.
  Started start(const std::string& dir, const std::vector<std::string>& args, std::string* why);
  // Unmounts and waits for the emulator to end.
  void stop();

  const std::string& dir() const { return dir_; }
  std::vector<SysfsWrite> writes() const;

 private:
  std::string dir_;
  std::string log_;
  bool own_dir_ = false;
  dev_t below_ = 0;  // the device of the directory before the mount
  pid_t pid_ = -1;
};

// Through the control file of an emulator mounted on `dir`. Lines are BCM
// numbers; `number` is the sysfs number (the two differ by the chip base).
void sysfs_set_level(const std::string& dir, unsigned line, int level);
SysfsLine sysfs_line(const std::string& dir, int number);
// Waits until exactly `files` value files are open on gpio`number` and all of
// them are asleep in poll; false after `timeout_ms`.
bool sysfs_wait_waiting(const std::string& dir, int number, int files = 1, int timeout_ms = 10000);

}  // namespace hwbtest

#endif
