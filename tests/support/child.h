// Runs a program in a child process and collects what it printed and how it
// ended: for behaviour that happens before main or ends the process.
#ifndef HWBRIDGE_TEST_CHILD_H
#define HWBRIDGE_TEST_CHILD_H

#include <map>
#include <string>
#include <vector>

namespace hwbtest {

struct ChildResult {
  int status = -1;      // exit status, or 128 + signal number
  std::string out;      // standard output
  std::string err;      // standard error
  long max_rss_kb = 0;  // the most memory the child (the emulator in a cross build) held
};

// A user and group to run as; 0 for this process's own.
struct RunAs {
  unsigned uid = 0;
  unsigned gid = 0;
};

// `env` holds settings on top of this process's environment, from which
// every HWBRIDGE_SIM_* variable is removed first. A child that runs longer
// than `timeout_s` is killed (status then 128 + SIGKILL). A program that is
// not there fails the running test with its name.
ChildResult run_child(const std::string& program, const std::map<std::string, std::string>& env = {},
                      const std::vector<std::string>& args = {}, RunAs user = {}, int timeout_s = 60);

}  // namespace hwbtest

#endif
