// SPDX-License-Identifier: MIT
// Which way the library under test reaches the board: the tests that run on
// both paths (hwbridge_test's BOTH_PATHS) look at the register accesses on
// the one and at the kernel nodes' ioctls on the other.
#ifndef HWBRIDGE_TEST_PATHS_H
#define HWBRIDGE_TEST_PATHS_H

#include <cstdlib>
#include <cstring>

namespace hwbtest {

inline bool kernel_path() {
  const char* backend = std::getenv("HWBRIDGE_BACKEND");
  return backend != nullptr && std::strcmp(backend, "kernel") == 0;
}

}  // namespace hwbtest

#endif
