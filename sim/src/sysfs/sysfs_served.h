// The sysfs stand-in served for the board, from its GPIO model.
#ifndef HWSIM_SYSFS_SERVED_H
#define HWSIM_SYSFS_SERVED_H

#include <string>

namespace hwsim {

// Mounts the stand-in on the empty directory `dir`, served until the
// program has ended, then unmounted and `dir` removed. "" when it is up,
// else why it cannot be.
std::string serve_sysfs(const std::string& dir);

}  // namespace hwsim

#endif
