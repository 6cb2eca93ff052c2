// The sysfs stand-in (the file system of hwbridge-sysfs) fed by the board's
// GPIO model: value files show GPLEV and wake on its edges, and writes to
// .control drive the model's inputs.
//
// It is served by a process of its own, not by a thread of the program: a
// process that serves a FUSE mount it uses itself can hang for good as it
// ends, when one of its threads (a pin thread in poll) sends a request that
// the dying serving thread took and never answered. That process is a fresh
// run of the program's own file (/proc/self/exe), told by HWBRIDGE_SIM_SYSFS_SERVER
// to serve before anything else: a forked copy of a program that already
// has threads may call nothing but async-signal-safe functions until it
// execs. The server ends only once the program has, with every one of its
// threads: then it unmounts and removes the directory, whatever ended the
// program. The two speak over a socket pair in two-byte messages (BCM line,
// level): first the level of every line, then level changes from the board,
// and levels driven through .control from the server.
#include "sysfs/sysfs_served.h"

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

#include "board_kind.h"
#include "board_lock.h"
#include "bring_up_parts.h"
#include "gpio/gpio_model.h"
#include "sysfs/sysfs_fs.h"

namespace hwsim {

namespace {

// Set only in the server's environment: "SOCKET:READY:DIR".
constexpr const char* SERVER_SETTING = "HWBRIDGE_SIM_SYSFS_SERVER";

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

// The level of every line, as the board sends them first.
bool receive_start_levels(int fd) {
  uint8_t message[2];
  for (unsigned line = 0; line < GPIO_LINES; ++line) {
    size_t have = 0;
    while (have < sizeof message) {
      ssize_t n = recv(fd, message + have, sizeof message - have, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      have += static_cast<size_t>(n);
    }
    hwsysfs::set_level(message[0], message[1]);
  }
  return true;
}

[[noreturn]] void run_server(const std::string& dir, int board, int ready) {
  keep_only(board, ready);
  auto fail = [ready](const std::string& why) {
    ssize_t ignored = write(ready, why.data(), why.size());
    (void)ignored;
    _exit(0);
  };
  // The board's GPIO chip, as its kernel numbers it; the default board's
  // lines are numbered from 0, with no chip shown.
  const char* board_name = std::getenv("HWBRIDGE_SIM_BOARD");
  choose_board(board_name != nullptr ? board_name : "", "");
  std::vector<hwsysfs::Chip> chips;
  if (const BoardKind* kind = board_kind()) chips.push_back({kind->sysfs_base, gpio_chip_label(), gpio_chip_lines()});
  hwsysfs::set_up(chips, [board](int line, int level) { send_level(board, static_cast<unsigned>(line), level); });
  if (!receive_start_levels(board)) _exit(0);  // the program is gone already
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

// The server's run of the program serves before main, whatever else the
// program's static initialisation does.
[[maybe_unused]] const bool served_if_asked = (serve_sysfs_if_asked(), false);

// The server's command: the program's own file, with its environment and the
// server's setting, built before the fork.
struct ServerCommand {
  std::vector<std::string> env;
  std::vector<char*> envp;
  char name[20] = "hwbridge-sim-sysfs";
  char* argv[2] = {name, nullptr};

  ServerCommand(int board, int ready, const std::string& dir) {
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, SERVER_SETTING, std::strlen(SERVER_SETTING)) != 0) env.emplace_back(*e);
    }
    env.push_back(std::string(SERVER_SETTING) + "=" + std::to_string(board) + ":" + std::to_string(ready) + ":" + dir);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
};

// In the forked child: only async-signal-safe calls until the exec.
[[noreturn]] void exec_server(const ServerCommand& command, int board, int ready) {
  int null = open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
  fcntl(board, F_SETFD, 0);
  fcntl(ready, F_SETFD, 0);
  execve("/proc/self/exe", command.argv, command.envp.data());
  const char why[] = "cannot start the server";
  ssize_t ignored = write(ready, why, sizeof why - 1);
  (void)ignored;
  _exit(0);
}

}  // namespace

void serve_sysfs_if_asked() {
  const char* asked = std::getenv(SERVER_SETTING);
  if (asked == nullptr) return;
  int board = -1, ready = -1, used = 0;
  if (std::sscanf(asked, "%d:%d:%n", &board, &ready, &used) != 2 || used == 0) _exit(0);
  run_server(asked + used, board, ready);
}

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
  ServerCommand command(link[1], ready[1], dir);
  // Forked twice, so that the server is no child of the program's to wait for.
  pid_t first = fork();
  if (first == 0) {
    pid_t server = fork();
    if (server == 0) exec_server(command, link[1], ready[1]);
    if (server < 0) {
      const char why[] = "cannot start the server";
      ssize_t ignored = write(ready[1], why, sizeof why - 1);
      (void)ignored;
    }
    _exit(0);
  }
  int saved = errno;
  close(link[1]);
  close(ready[1]);
  std::string why = first < 0 ? std::string("cannot start the server: ") + std::strerror(saved) : "";
  if (first > 0) waitpid(first, nullptr, 0);
  for (unsigned line = 0; first > 0 && line < GPIO_LINES; ++line) send_level(link[0], line, level_of(line));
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
