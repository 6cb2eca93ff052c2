// SPDX-License-Identifier: MIT
// Starts a program once for each moment given and SIGKILLs it then, in a
// /tmp of its own (a private mount namespace with a fresh tmpfs there), then
// waits for every process the runs left behind (it is their subreaper) and
// prints what is left in /tmp, one name a line:
//
//   kill_early MOMENT... -- PROGRAM [ARG...]
//
// A moment is "dir", as soon as a directory appears in /tmp, or a number of
// microseconds after the start. The program's standard input stays open and
// silent, its output goes to /dev/null. Exit status 77 where this machine
// gives no /tmp of its own, 1 when something the runs left does not end
// within a minute.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

bool write_text(const char* path, const std::string& text) {
  std::ofstream f(path);
  return static_cast<bool>(f << text << std::flush);
}

// Root gets a mount namespace as it is; anyone else through a user
// namespace of its own, as root there.
bool private_tmp() {
  if (getuid() == 0) {
    if (unshare(CLONE_NEWNS) != 0) return false;
  } else {
    std::string uid = std::to_string(getuid()), gid = std::to_string(getgid());
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !write_text("/proc/self/setgroups", "deny") ||
        !write_text("/proc/self/uid_map", "0 " + uid + " 1") || !write_text("/proc/self/gid_map", "0 " + gid + " 1")) {
      return false;
    }
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") == 0;
}

// Waits until a directory is made in /tmp, at most 10 s.
void wait_for_directory(int watch) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{watch, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return;
    alignas(inotify_event) char buf[4096];
    ssize_t n = read(watch, buf, sizeof buf);
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      if ((e->mask & IN_ISDIR) != 0) return;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
}

void drain(int watch) {
  char buf[4096];
  while (read(watch, buf, sizeof buf) > 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  int sep = 1;
  while (sep < argc && std::strcmp(argv[sep], "--") != 0) ++sep;
  if (sep + 1 >= argc) {
    std::fprintf(stderr, "usage: kill_early MOMENT... -- PROGRAM [ARG...]\n");
    return 2;
  }
  if (!private_tmp()) {
    std::perror("kill_early: no /tmp of its own");
    return 77;
  }
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  int silent[2];
  if (watch < 0 || inotify_add_watch(watch, "/tmp", IN_CREATE) < 0 || pipe2(silent, O_CLOEXEC) != 0) {
    std::perror("kill_early");
    return 2;
  }
  for (int m = 1; m < sep; ++m) {
    drain(watch);
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(silent[0], 0);
      dup2(null, 1);
      dup2(null, 2);
      execv(argv[sep + 1], argv + sep + 1);
      _exit(127);
    }
    if (std::strcmp(argv[m], "dir") == 0) {
      wait_for_directory(watch);
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(std::atol(argv[m])));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  // What the runs started and left running (the board's sysfs servers) are
  // children of this process now: they end once they have cleaned up.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    pid_t ended = waitpid(-1, nullptr, WNOHANG);
    if (ended < 0) break;  // none left
    if (ended > 0) continue;
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "kill_early: what the runs left did not end\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  DIR* tmp = opendir("/tmp");
  while (dirent* e = tmp != nullptr ? readdir(tmp) : nullptr) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) std::printf("%s\n", e->d_name);
  }
  if (tmp != nullptr) closedir(tmp);
  return 0;
}
