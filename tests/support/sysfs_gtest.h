// SPDX-License-Identifier: MIT
// Starting the sysfs emulator from a GoogleTest test.
#ifndef HWBRIDGE_TEST_SYSFS_GTEST_H
#define HWBRIDGE_TEST_SYSFS_GTEST_H

#include <cstdlib>

#include "gtest/gtest.h"
#include "sysfs_emulator.h"

namespace hwbtest {

// Whether the virtual board serves its own sysfs stand-in when no directory
// is set: not where it was built without libfuse3. Where it was, FUSE must
// be usable wherever HWBRIDGE_TEST_REQUIRE_FUSE is set.
constexpr bool BOARD_SERVES_SYSFS = HWBRIDGE_BOARD_FUSE != 0;
inline bool fuse_required() { return std::getenv("HWBRIDGE_TEST_REQUIRE_FUSE") != nullptr; }

// "" when the emulator is up; otherwise the reason, for GTEST_SKIP(). Where
// FUSE cannot be used that is a skip, unless HWBRIDGE_TEST_REQUIRE_FUSE is set
// (on machines that must run these tests); any other failure to come up fails.
// A failure is fatal: a skip after a failure does not stop the test, and
// from a fixture's SetUp the test would run on a directory with no emulator.
inline std::string start_or_why(SysfsEmulator& emulator, const std::string& dir = "",
                                const std::vector<std::string>& args = {}) {
  std::string why;
  switch (emulator.start(dir, args, &why)) {
    case SysfsEmulator::Started::Up: return "";
    case SysfsEmulator::Started::Failed: [&] { FAIL() << why; }(); return why;
    case SysfsEmulator::Started::FuseUnusable: break;
  }
  if (fuse_required()) [&] { FAIL() << "FUSE is required here: " << why; }();
  return "FUSE not usable: " + why;
}

}  // namespace hwbtest

#endif
