// SPDX-License-Identifier: MIT
// The file a record (the trace, the waveform) is written to: a regular file,
// a FIFO or a pipe. Opening never waits for a reader, and a reader that
// goes away ends the record, not the program.
#ifndef HWSIM_RECORD_FILE_H
#define HWSIM_RECORD_FILE_H

#include <cstddef>
#include <string>

namespace hwsim {

// `path` opened for writing (created, and truncated when a regular file)
// with `flags` added. A FIFO that no process reads is said once on standard
// error and gives -1: the program goes on without the record. Any other
// failure ends the process with status 2, naming `variable`.
int open_record(const char* variable, const std::string& path, int flags);

// All of `data` to `fd`. A file that stops taking it (a full disk, a pipe
// whose reader closed) is said once, naming `variable`, and false comes
// back: nothing more is to be written to it. A closed pipe raises no SIGPIPE:
// the signal this write causes is taken back, the thread's mask restored, so
// the program's own SIGPIPE stays as it set it.
bool write_record(int fd, const std::string& data, const char* variable, const std::string& path);

}  // namespace hwsim

#endif
