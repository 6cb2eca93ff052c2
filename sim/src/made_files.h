// SPDX-License-Identifier: MIT
// Files and directories that the board makes for a run of the program.
#ifndef HWSIM_MADE_FILES_H
#define HWSIM_MADE_FILES_H

#include <string>

namespace hwsim {

// Made by the board's reaper (reaper.h), which removes them however the
// program ends, and removed by the process that made them when it exits
// (a child that exits leaves them). A directory from a mkdtemp pattern
// ("/tmp/hwbXXXXXX"), or "" with errno set; a FIFO, 0 or why not.
std::string make_own_dir(const char* pattern);
int make_own_fifo(const std::string& path);

// Writes `bytes` as the whole of the file; nothing when it cannot be made.
void write_whole_file(const std::string& path, const std::string& bytes);

}  // namespace hwsim

#endif
