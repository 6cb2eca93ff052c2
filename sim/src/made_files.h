// SPDX-License-Identifier: MIT
// Files and directories that the board makes for a run of the program.
#ifndef HWSIM_MADE_FILES_H
#define HWSIM_MADE_FILES_H

#include <string>

namespace hwsim {

// Removes `path` (and all below it) when the process that calls this exits;
// a child that exits leaves it.
void remove_at_exit(const std::string& path);

// Writes `bytes` as the whole of the file; nothing when it cannot be made.
void write_whole_file(const std::string& path, const std::string& bytes);

}  // namespace hwsim

#endif
