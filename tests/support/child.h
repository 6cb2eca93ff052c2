// Runs a program in a child process and collects what it printed and how it
// ended: for behaviour that happens before main or ends the process.
#ifndef HWBRIDGE_TEST_CHILD_H
#define HWBRIDGE_TEST_CHILD_H

#include <map>
#include <string>
#include <vector>

namespace hwbtest {

struct ChildResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;  // standard output
  std::string err;  // standard error
};

struct ChildOptions {
  // Settings for the child on top of this process's environment, from which
  // every HWBRIDGE_SIM_* variable is removed first.
  std::map<std::string, std::string> env;
  std::vector<std::string> args;
  // Run as this user and group (when not 0 and this process may switch).
  unsigned uid = 0;
  unsigned gid = 0;
  int timeout_s = 60;  // killed after this long (status then 128 + SIGKILL)
};

ChildResult run_child(const std::string& program, const ChildOptions& options = {});

}  // namespace hwbtest

#endif
