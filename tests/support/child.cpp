// SPDX-License-Identifier: MIT
#include "child.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "gtest/gtest.h"

// Starts a program with pipes on its standard output and error, reads both until they close or the
// time runs out, then reaps it for its exit status and peak memory. Both public entry points go
// through run(), which builds the argument and environment arrays before the fork, so the child
// only has to redirect its output, change user and call execve. A failure on that short path
// reaches the parent as status 126 or 127.
extern char** environ;

namespace hwbtest {

std::vector<std::string> child_environment(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "HWBRIDGE_SIM_", 13) != 0) env.emplace_back(*e);
  }
  for (const auto& [key, value] : extra) env.push_back(key + "=" + value);
  return env;
}

namespace {

// The pointers lead into the given strings, which must outlive the result and stay unchanged.
// execve finds the end of the array by the closing null.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// The command that runs a target program here: nothing on the host, the
// user-mode emulator in a cross build.
std::vector<std::string> emulator_prefix() {
  std::vector<std::string> words;
  std::string word;
  // The terminator is handled like a blank, so the last word is stored before the loop ends.
  // Repeated blanks add no empty words.
  for (const char* c = HWBRIDGE_CHILD_EMULATOR;; ++c) {
    if (*c == ' ' || *c == '\0') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (*c == '\0') break;
    } else {
      word += *c;
    }
  }
  return words;
}

ChildResult run(const std::string& program, const std::map<std::string, std::string>& env,
                const std::vector<std::string>& args, RunAs user, int timeout_s,
                const std::function<void(const std::string&)>& on_err) {
  // Said by name here: from the child it would only be status 127.
  if (access(program.c_str(), X_OK) != 0) {
    ADD_FAILURE() << "child program not found: " << program;
    return {127, "", "child program not found: " + program + "\n"};
  }
  std::vector<std::string> argv_s = emulator_prefix();
  argv_s.push_back(program);
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<std::string> env_s = child_environment(env);
  std::vector<char*> argv = pointers(argv_s);
  std::vector<char*> envp = pointers(env_s);

  int out[2], err[2];
  // Close-on-exec keeps the pipe ends out of the new program; the copies dup2 makes on 1 and 2
  // lack the flag and stay open.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    // Groups go first: once setuid has given up root, they could no longer be changed.
    if (user.gid != 0 && (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0)) _exit(126);
    if (user.uid != 0 && setuid(user.uid) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // While the parent held these write ends, its reads would never see end of file.
  close(out[1]);
  close(err[1]);

  ChildResult result;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  time_t deadline = time(nullptr) + timeout_s;
  int open_pipes = 2;
  while (open_pipes > 0) {
    if (time(nullptr) > deadline) {
      kill(pid, SIGKILL);
      break;
    }
    // Waking every 200 ms lets the deadline be checked even when the child is silent.
    if (poll(fds, 2, 200) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A hang-up without data also sets revents; the read then returns 0 and the pipe is closed.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
        if (i == 1 && on_err) on_err(result.err);
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors.
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  for (pollfd& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  // A child killed at the deadline gives 128 + 9 = 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.max_rss_kib = usage.ru_maxrss;
  return result;
}

}  // namespace

ChildResult run_child(const std::string& program, const std::map<std::string, std::string>& env,
                      const std::vector<std::string>& args, RunAs user, int timeout_s) {
  return run(program, env, args, user, timeout_s, nullptr);
}

ChildResult run_child_watching(const std::string& program, const std::map<std::string, std::string>& env,
                               const std::vector<std::string>& args,
                               const std::function<void(const std::string& err)>& on_err) {
  return run(program, env, args, {}, 60, on_err);
}

}  // namespace hwbtest
