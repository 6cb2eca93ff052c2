// SPDX-License-Identifier: MIT
// The child-process runner that the tests of whole programs rely on.
#include "child.h"

#include "gtest/gtest-spi.h"
#include "gtest/gtest.h"

namespace {

TEST(RunChild, AMissingProgramFailsTheTestByName) {
  EXPECT_NONFATAL_FAILURE(hwbtest::run_child("/nonexistent/some_child"),
                          "child program not found: /nonexistent/some_child");
}

}  // namespace
