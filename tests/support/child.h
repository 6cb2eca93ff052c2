// SPDX-License-Identifier: MIT
// Runs a program in a child process and collects what it printed and how it
// ended: for behaviour that happens before main or ends the process.
#ifndef HWBRIDGE_TEST_CHILD_H
#define HWBRIDGE_TEST_CHILD_H

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace hwbtest {

struct ChildResult {
  int status = -1;       // exit status, or 128 + signal number
  std::string out;       // standard output
  std::string err;       // standard error
  long max_rss_kib = 0;  // the most memory it held resident (ru_maxrss)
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

// The same, calling `on_err` with all of the child's standard error so far
// whenever more of it comes, while the child runs: for a test that answers
// what the child says.
ChildResult run_child_watching(const std::string& program, const std::map<std::string, std::string>& env,
                               const std::vector<std::string>& args,
                               const std::function<void(const std::string& err)>& on_err);

// The environment run_child gives a child: this process's without its
// HWBRIDGE_SIM_* variables, then `extra`, as NAME=VALUE strings.
std::vector<std::string> child_environment(const std::map<std::string, std::string>& extra);

}  // namespace hwbtest

#endif
