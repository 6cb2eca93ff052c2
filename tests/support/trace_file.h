// SPDX-License-Identifier: MIT
// Reads a virtual board's trace file (one JSON object per line), and the
// files and temporary paths of a test.
#ifndef HWBRIDGE_TEST_TRACE_FILE_H
#define HWBRIDGE_TEST_TRACE_FILE_H

#include <string>
#include <vector>

#include "hwsim/trace_event.h"

namespace hwbtest {

// Every line of a trace file, or those of one kind.
std::vector<hwsim::TraceEvent> read_trace(const std::string& path);
std::vector<hwsim::TraceEvent> read_trace(const std::string& path, const std::string& ev);

// The whole content of a file; `missing` when it cannot be opened.
std::string read_file(const std::string& path, const std::string& missing = "");

// A temporary directory of this test program, removed when it ends, and a
// fresh path inside it.
const std::string& temp_dir();
std::string temp_path(const std::string& name);

}  // namespace hwbtest

#endif
