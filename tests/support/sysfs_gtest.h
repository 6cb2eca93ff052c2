// Starting the sysfs emulator from a GoogleTest test.
#ifndef HWBRIDGE_TEST_SYSFS_GTEST_H
#define HWBRIDGE_TEST_SYSFS_GTEST_H

#include <cstdlib>

#include "gtest/gtest.h"
#include "sysfs_emulator.h"

namespace hwbtest {

// "" when the emulator is up; otherwise the reason, for GTEST_SKIP(). Where
// FUSE cannot be used that is a skip, unless HWBRIDGE_TEST_REQUIRE_FUSE is set
// (on machines that must run these tests); any other failure to come up fails.
inline std::string start_or_why(SysfsEmulator& emulator, const std::string& dir = "",
                                const std::vector<std::string>& args = {}) {
  std::string why;
  switch (emulator.start(dir, args, &why)) {
    case SysfsEmulator::Started::Up: return "";
    case SysfsEmulator::Started::Failed: ADD_FAILURE() << why; return why;
    case SysfsEmulator::Started::FuseUnusable: break;
  }
  if (std::getenv("HWBRIDGE_TEST_REQUIRE_FUSE") != nullptr) ADD_FAILURE() << "FUSE is required here: " << why;
  return "FUSE not usable: " + why;
}

}  // namespace hwbtest

#endif
