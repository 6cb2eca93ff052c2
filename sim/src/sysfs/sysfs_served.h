// SPDX-License-Identifier: MIT
// The board's sysfs stand-in, served by hwbridge-sysfs from the board's
// GPIO levels.
#ifndef HWSIM_SYSFS_SERVED_H
#define HWSIM_SYSFS_SERVED_H

#include <string>

namespace hwsim {

// What the server made. Served on `dir` when `why` is empty; otherwise `why`
// it cannot be, and `dir` a plain directory that the server removes once the
// program has ended, or "" when there is no server to make one.
struct SysfsServed {
  std::string dir;
  std::string why;
};

// Starts the server and waits for its answer. Called once, with the board up.
SysfsServed serve_sysfs();

}  // namespace hwsim

#endif
