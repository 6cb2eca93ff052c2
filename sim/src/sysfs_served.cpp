// The sysfs stand-in (the file system of hwbridge-sysfs) fed by the board's
// GPIO model: value files show GPLEV and wake on its edges, and writes to
// .control drive the model's inputs.
//
// It is served by a process forked from the program, not by a thread of it:
// a process that serves a FUSE mount it uses itself can hang for good as it
// ends, when one of its threads (a pin thread in poll) sends a request that
// the dying serving thread took and never answered. The server ends only
// once the program has, with every one of its threads: then it unmounts and
// removes the directory, whatever ended the program. The two speak over a
// socket pair in two-byte messages (BCM line, level): level changes from the
// board, levels driven through .control from the server.
#include "sysfs_served.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "board_lock.h"
#include "gpio_model.h"
#include "sysfs_fs.h"

namespace hwsim {

namespace {

void send_level(int fd, unsigned line, int level) {
  const uint8_t message[2] = {static_cast<uint8_t>(line), static_cast<uint8_t>(level)};
  ssize_t ignored = send(fd, message, sizeof message, MSG_NOSIGNAL);  // a server that is gone takes nothing
  (void)ignored;
}

// Calls `take` for every message until the other end closes.
template <typename Take>
void receive_levels(int fd, Take take) {
  uint8_t buf[512];
  size_t have = 0;
  for (;;) {
    ssize_t n = recv(fd, buf + have, sizeof buf - have, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    have += static_cast<size_t>(n);
    size_t used = 0;
    for (; used + 2 <= have; used += 2) take(buf[used], buf[used + 1]);
    std::memmove(buf, buf + used, have - used);
    have -= used;
  }
}

// ---------------------------------------------------------------------------
// The server

std::string& fuse_said() {
  static std::string text;
  return text;
}

void collect(fuse_log_level, const char* fmt, va_list ap) {
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, ap);
  fuse_said() += text;
}

// Only the socket and the readiness pipe stay open: the server must hold up
// none of the program's files (a pipe its caller reads to the end).
void keep_only(int a, int b) {
  int null = open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
  std::vector<int> others;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d)) {
      int fd = std::atoi(e->d_name);
      if (e->d_name[0] != '.' && fd > 2 && fd != a && fd != b && fd != dirfd(d)) others.push_back(fd);
    }
    closedir(d);
  }
  for (int fd : others) close(fd);
}

[[noreturn]] void run_server(const std::string& dir, int board, int ready, const std::vector<uint8_t>& levels) {
  keep_only(board, ready);
  auto fail = [ready](const std::string& why) {
    ssize_t ignored = write(ready, why.data(), why.size());
    (void)ignored;
    _exit(0);
  };
  hwsysfs::set_up({}, [board](int line, int level) { send_level(board, static_cast<unsigned>(line), level); });
  for (unsigned line = 0; line < levels.size(); ++line) hwsysfs::set_level(static_cast<int>(line), levels[line]);
  fuse_set_log_func(collect);
  const char* argv[] = {"hwbridge-sim", "-ofsname=hwbridge-sim,subtype=hwbridge-sim"};
  fuse_args args = FUSE_ARGS_INIT(2, const_cast<char**>(argv));
  fuse* fs = fuse_new(&args, &hwsysfs::operations(), sizeof(fuse_operations), nullptr);
  if (fs == nullptr) fail("libfuse: " + fuse_said());
  if (fuse_mount(fs, dir.c_str()) != 0) fail("cannot mount " + dir + ": " + fuse_said());
  close(ready);
  std::thread([fs] { fuse_loop(fs); }).detach();
  receive_levels(board, [](uint8_t line, uint8_t level) { hwsysfs::set_level(line, level); });
  fuse_unmount(fs);
  rmdir(dir.c_str());
  _exit(0);
}

}  // namespace

// ---------------------------------------------------------------------------
// The board's end

std::string serve_sysfs(const std::string& dir) {
  if (access("/dev/fuse", R_OK | W_OK) != 0) return std::string("cannot open /dev/fuse: ") + std::strerror(errno);
  int link[2], ready[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) != 0 || pipe2(ready, O_CLOEXEC) != 0) {
    return std::string("cannot make the server's socket: ") + std::strerror(errno);
  }
  // From the levels the server starts with until the board reports every
  // change to it, nothing may change: the board's lock is held throughout
  // (the server needs nothing of the board to come up).
  std::lock_guard<std::recursive_mutex> guard(board_lock());
  std::vector<uint8_t> levels(GPIO_LINES);
  for (unsigned line = 0; line < GPIO_LINES; ++line) levels[line] = static_cast<uint8_t>(level_of(line));
  // Forked twice, so that the server is no child of the program's to wait for.
  pid_t first = fork();
  if (first == 0) {
    pid_t server = fork();
    if (server == 0) run_server(dir, link[1], ready[1], levels);
    if (server < 0) {
      std::string why = std::string("cannot start the server: ") + std::strerror(errno);
      ssize_t ignored = write(ready[1], why.data(), why.size());
      (void)ignored;
    }
    _exit(0);
  }
  int saved = errno;
  close(link[1]);
  close(ready[1]);
  std::string why = first < 0 ? std::string("cannot start the server: ") + std::strerror(saved) : "";
  if (first > 0) waitpid(first, nullptr, 0);
  // The server says why it cannot serve, or closes the pipe once it does.
  char buf[512];
  for (ssize_t n; first > 0 && (n = read(ready[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    why.append(buf, static_cast<size_t>(n));
  }
  close(ready[0]);
  while (!why.empty() && why.back() == '\n') why.pop_back();
  if (!why.empty()) {
    close(link[0]);
    return why;
  }
  int board = link[0];
  on_level_change([board](unsigned line, int level, uint64_t) { send_level(board, line, level); });
  std::thread([board] {
    receive_levels(board, [](uint8_t line, uint8_t level) { set_input_level(line, level); });
  }).detach();
  return "";
}

}  // namespace hwsim
