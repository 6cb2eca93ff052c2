// SPDX-License-Identifier: MIT
// The virtual board's own sysfs stand-in. The server makes the directory
// itself, in the session of its own that the board started it in, and as a
// child of init (or of a subreaper) rather than of the program: a signal to
// the program's process group (Ctrl-C, a closed terminal, `timeout`) does
// not reach it, whenever the program is killed the directory has an owner
// that outlives it, and the program never finds an extra child to wait for.
// Once the board's end of the socket closes, the program has ended with all
// its threads and files, whatever ended it: the server unmounts and removes
// the directory.
//
// Levels come from the board's page (sysfs/board_link.h): a value file shows
// the level the board last counted, and wakes on the changes it counted in
// between. Levels driven through .control go to the board over the socket.
//
// No request waits on the program for good: a write to .control waits for
// the board's acknowledgement only while the board's process lives, at most
// ACK_TIMEOUT, and not past the writer's interruption (a signal, SIGKILL).
// The loop is multi-threaded, so that a waiting write holds up no other
// request, and an interruption is read while the write waits.
#include "board_server.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "sysfs/board_link.h"
#include "sysfs/sysfs_fs.h"

namespace hwsysfs {

namespace {

using hwsim::LINK_BOARD_FD;
using hwsim::LINK_LINES;
using hwsim::LINK_PAGE_FD;
using hwsim::LINK_SOCKET_FD;
using hwsim::LINK_VERSION;
using hwsim::LINK_WAKE_FD;
using hwsim::LinkPage;

LinkPage* page = nullptr;

// A stopped program (a debugger's breakpoint, SIGSTOP) takes no level. The
// level stays on the socket and reaches the board once it goes on.
constexpr auto ACK_TIMEOUT = std::chrono::seconds(10);
// How often a waiting write looks whether its writer was interrupted: the
// high-level API tells it only when asked.
constexpr auto INTERRUPT_CHECK = std::chrono::milliseconds(20);

// The board's acknowledgements of levels driven through .control.
struct Acks {
  std::mutex lock;
  std::condition_variable arrived;
  unsigned sent = 0;
  unsigned received = 0;
  bool board_gone = false;  // its process has ended, or its end of the socket has closed
};

Acks& acks() {
  static Acks* a = new Acks;  // the FUSE thread may still wait in it at exit
  return *a;
}

void answer(char kind, const std::string& dir, const std::string& why) {
  std::string message = kind + dir + "\n" + why;
  ssize_t ignored = send(LINK_SOCKET_FD, message.data(), message.size(), MSG_NOSIGNAL);
  (void)ignored;
}

LineCount count_of(unsigned line) {
  uint32_t word = page->lines[line].load();
  return {static_cast<int>(word & 1), word >> 1};
}

bool watched(unsigned line) { return (page->watched[line / 32].load() & hwsim::link_bit(line)) != 0; }

// What the board counted on the watched lines since the server last looked.
void take_changes() {
  page->waking.store(0);
  for (unsigned line = 0; line < LINK_LINES; ++line) {
    if (watched(line)) report(static_cast<int>(line), count_of(line));
  }
}

// The bit is set before the count is read, and the board stores a count
// before it reads the bits: a change as the line is exported is either in
// the count read here or woken for.
LineCount watch(int line, bool on) {
  auto l = static_cast<unsigned>(line);
  if (on) {
    page->watched[l / 32].fetch_or(hwsim::link_bit(l));
  } else {
    page->watched[l / 32].fetch_and(~hwsim::link_bit(l));
  }
  return count_of(l);
}

// 0 once the board has the level and the change is reported, so that a
// write to .control returns with the pollers it concerns woken. -ENODEV
// once the board's process has ended: a child it forked goes on with the
// board's files but has no thread that takes levels, and its own copy of
// the board would not see one. -EINTR when the writer was interrupted, -EIO
// when the board has not taken the level within ACK_TIMEOUT.
int drive(int line, int level) {
  Acks& a = acks();
  const uint8_t message[2] = {static_cast<uint8_t>(line), static_cast<uint8_t>(level)};
  std::unique_lock<std::mutex> hold(a.lock);
  if (a.board_gone || send(LINK_SOCKET_FD, message, sizeof message, MSG_NOSIGNAL) != sizeof message) return -ENODEV;
  unsigned mine = ++a.sent;
  auto deadline = std::chrono::steady_clock::now() + ACK_TIMEOUT;
  while (a.received < mine) {
    if (a.board_gone) return -ENODEV;
    if (fuse_interrupted() != 0) return -EINTR;
    if (std::chrono::steady_clock::now() >= deadline) return -EIO;
    a.arrived.wait_for(hold, INTERRUPT_CHECK);
  }
  hold.unlock();
  take_changes();
  return 0;
}

std::string& fuse_said() {
  static std::string text;
  return text;
}

void collect(fuse_log_level, const char* fmt, va_list ap) {
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, ap);
  fuse_said() += text;
}

// The file system on `dir`, or why it cannot be mounted.
fuse* mount_on(const std::string& dir, std::string* why) {
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    *why = std::string("cannot open /dev/fuse: ") + std::strerror(errno);
    return nullptr;
  }
  fuse_set_log_func(collect);
  const char* argv[] = {"hwbridge-sysfs", "-ofsname=hwbridge-sim,subtype=hwbridge-sim"};
  fuse_args args = FUSE_ARGS_INIT(2, const_cast<char**>(argv));
  fuse* fs = fuse_new(&args, &operations(), sizeof(fuse_operations), nullptr);
  if (fs == nullptr) {
    *why = "libfuse: " + fuse_said();
    return nullptr;
  }
  if (fuse_mount(fs, dir.c_str()) != 0) {
    *why = "cannot mount " + dir + ": " + fuse_said();
    fuse_destroy(fs);
    return nullptr;
  }
  return fs;
}

// The acknowledgements waiting on the socket; false once the board's end
// has closed.
bool take_acks(Acks& a) {
  for (;;) {
    char ack[16];
    ssize_t n = recv(LINK_SOCKET_FD, ack, sizeof ack, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    if (n <= 0) return false;
    std::lock_guard<std::mutex> hold(a.lock);
    ++a.received;  // one message each
    a.arrived.notify_all();
  }
}

void board_is_gone(Acks& a) {
  std::lock_guard<std::mutex> hold(a.lock);
  a.board_gone = true;
  a.arrived.notify_all();
}

// Until the board's end closes (or this process is told to end): wake-ups
// from the board, acknowledgements of driven levels, the end of the board's
// process (after which every acknowledgement it sent is on the socket).
void serve_until_the_board_ends(int signals) {
  Acks& a = acks();
  pollfd fds[4] = {
      {LINK_SOCKET_FD, POLLIN, 0}, {LINK_WAKE_FD, POLLIN, 0}, {signals, POLLIN, 0}, {LINK_BOARD_FD, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 4, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) {
      uint64_t wakes = 0;
      ssize_t ignored = read(LINK_WAKE_FD, &wakes, sizeof wakes);
      (void)ignored;
      take_changes();
    }
    bool ended = (fds[3].revents & POLLIN) != 0;
    if ((fds[0].revents != 0 || ended) && !take_acks(a)) break;
    if (ended) board_is_gone(a);
    if (fds[3].revents != 0) fds[3].fd = -1;  // readable for good, or no pidfd at all
    if (fds[2].revents != 0) break;
  }
  board_is_gone(a);
}

}  // namespace

int serve_board(const std::vector<Chip>& chips) {
  // Only the board's descriptors: none of the program's files stays open.
  close_range(LINK_BOARD_FD + 1, ~0U, 0);
  void* map = mmap(nullptr, sizeof(LinkPage), PROT_READ | PROT_WRITE, MAP_SHARED, LINK_PAGE_FD, 0);
  if (map == MAP_FAILED) {
    std::fprintf(stderr, "hwbridge-sysfs: --board is for the virtual board, which starts it\n");
    return 2;
  }
  page = static_cast<LinkPage*>(map);
  if (page->version != LINK_VERSION) {
    answer('F', "",
           "hwbridge-sysfs speaks version " + std::to_string(LINK_VERSION) +
               " of the board's link, the board version " + std::to_string(page->version));
    return 0;
  }
  pid_t server = fork();
  if (server != 0) {
    if (server < 0) answer('F', "", std::string("cannot start the server: ") + std::strerror(errno));
    return 0;
  }
  // The program's ignored signals and mask are not the server's. The ones
  // that ask it to end are taken in turn, so that it still cleans up.
  signal(SIGCHLD, SIG_DFL);  // libfuse waits for fusermount3
  signal(SIGPIPE, SIG_IGN);
  sigset_t ending;
  sigemptyset(&ending);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&ending, s);
  sigprocmask(SIG_SETMASK, &ending, nullptr);
  int signals = signalfd(-1, &ending, SFD_CLOEXEC);
  if (chdir("/") != 0) return 0;  // holds no directory of the program's busy

  char name[] = "/tmp/hwbXXXXXX";  // short: the library's value path must fit 30 characters
  if (mkdtemp(name) == nullptr) {
    answer('F', "", std::string("cannot make the sysfs directory: ") + std::strerror(errno));
    return 0;
  }
  const std::string dir = name;
  set_up(chips, Board{drive, watch});
  std::string why;
  fuse* fs = mount_on(dir, &why);
  answer(fs != nullptr ? 'S' : 'P', dir, why);
  if (fs != nullptr) {
    std::thread([fs] {
      fuse_loop_config* config = fuse_loop_cfg_create();
      fuse_loop_cfg_set_idle_threads(config, 4);
      fuse_loop_mt(fs, config);
      fuse_loop_cfg_destroy(config);
    }).detach();
  }
  serve_until_the_board_ends(signals);
  if (fs != nullptr) {
    // Unmounting goes by the path, so a mount left on top of this one (a
    // test's own emulator over the board's directory) is what goes first:
    // the rest go until the directory is no mount point.
    fuse_unmount(fs);
    while (umount2(dir.c_str(), MNT_DETACH) == 0) {
    }
    rmdir(dir.c_str());
  } else {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);  // the library's files
  }
  _exit(0);  // the FUSE thread may still be in its loop
}

}  // namespace hwsysfs
