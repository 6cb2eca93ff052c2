// SPDX-License-Identifier: MIT
// The board's end of its sysfs server: hwbridge-sysfs --board, a program of
// its own (sysfs/board_link.h says what the two share). Nothing of the
// user's program runs in the server, so its globals are constructed once and
// the program may be started through the loader or under valgrind. The
// server is not a thread of the program either: a process that serves a FUSE
// mount it uses itself can hang for good as it ends, when one of its pin
// threads sends a request that the dying serving thread took and never
// answered.
//
// The server is found where the library was built (beside it in the build
// tree) or where the install puts it; both places are fixed when the
// library is built, so no setting changes which program runs.
#include "sysfs/sysfs_served.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "board_kind.h"
#include "board_lock.h"
#include "gpio/gpio_model.h"
#include "sysfs/board_link.h"

extern char** environ;

namespace hwsim {

namespace {

constexpr int ANSWER_TIMEOUT_MS = 20000;  // mounting may take a while on a loaded machine

std::string failed(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The first of the places the server may be that holds a program.
std::string server_program(std::string* why) {
  const char* const places[] = {HWSIM_SYSFS_SERVER_BUILT, HWSIM_SYSFS_SERVER_INSTALLED};
  std::string looked;
  for (const char* place : places) {
    if (place[0] == '\0') continue;
    if (access(place, X_OK) == 0) return place;
    looked += looked.empty() ? place : std::string(" or ") + place;
  }
  *why = looked.empty() ? "the virtual board was built without libfuse3" : "there is no hwbridge-sysfs at " + looked;
  return "";
}

// In a session of its own from its first instruction on: a signal to the
// program's process group never reaches it. Standard input and output are
// /dev/null: it holds none of the program's files open.
pid_t start_server(const std::string& program, const int (&link)[4]) {
  // Out of the way of the numbers they get in the server.
  int moved[4];
  for (int i = 0; i < 4; ++i) moved[i] = fcntl(link[i], F_DUPFD_CLOEXEC, LINK_BOARD_FD + 1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDWR, 0);
  posix_spawn_file_actions_adddup2(&actions, 0, 1);
  posix_spawn_file_actions_adddup2(&actions, 0, 2);
  const int numbers[4] = {LINK_SOCKET_FD, LINK_PAGE_FD, LINK_WAKE_FD, LINK_BOARD_FD};
  for (int i = 0; i < 4; ++i) {
    if (moved[i] >= 0) {
      posix_spawn_file_actions_adddup2(&actions, moved[i], numbers[i]);
    } else {
      posix_spawn_file_actions_addclose(&actions, numbers[i]);  // no pidfd
    }
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  // A chosen board's GPIO chip, as its kernel numbers and names it.
  std::string chip;
  if (const BoardKind* kind = board_kind()) {
    chip = std::to_string(kind->sysfs_base) + ":" + gpio_chip_label() + ":" + std::to_string(gpio_chip_lines());
  }
  char name[] = "hwbridge-sysfs", mode[] = "--board", chip_option[] = "--chip";
  char* argv[] = {name, mode, chip.empty() ? nullptr : chip_option, chip.data(), nullptr};
  pid_t pid = -1;
  int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  for (int fd : moved) {
    if (fd >= 0) close(fd);
  }
  errno = error;
  return error == 0 ? pid : -1;
}

// The server's first word, or why none came.
bool receive_answer(int socket, char* kind, std::string* dir, std::string* why) {
  pollfd p{socket, POLLIN, 0};
  int ready;
  while ((ready = poll(&p, 1, ANSWER_TIMEOUT_MS)) < 0 && errno == EINTR) {
  }
  if (ready == 0) {
    *why = "hwbridge-sysfs did not answer within 20 s";
    return false;
  }
  char buf[1024];
  ssize_t n = recv(socket, buf, sizeof buf, 0);
  if (n <= 0) {
    *why = "hwbridge-sysfs ended without answering";
    return false;
  }
  std::string text(buf + 1, static_cast<size_t>(n - 1));
  size_t end = text.find('\n');
  *kind = buf[0];
  *dir = text.substr(0, end);
  *why = end == std::string::npos ? "" : text.substr(end + 1);
  return true;
}

// Called with the board's lock held: a store into the page, and for a
// watched line a wake-up unless one is on its way: a write to the eventfd,
// which never blocks (it would only at a count of 2^64 - 2). The server
// clears `waking` before it reads the lines, so a change it does not see
// wakes it again.
void count_change(LinkPage* page, int wake, unsigned line, int level) {
  uint32_t changes = (page->lines[line].load(std::memory_order_relaxed) >> 1) + 1;
  page->lines[line].store(link_word(changes, level));
  if ((page->watched[line / 32].load() & link_bit(line)) == 0 || page->waking.exchange(1) != 0) return;
  const uint64_t one = 1;
  ssize_t ignored = write(wake, &one, sizeof one);
  (void)ignored;
}

// Levels driven through .control, each acknowledged once the line has it,
// until the server's end closes.
void take_driven_levels(int socket) {
  for (;;) {
    uint8_t message[2];
    ssize_t n = recv(socket, message, sizeof message, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    if (n == sizeof message) set_input_level(message[0], message[1]);
    const uint8_t ack = 1;
    if (send(socket, &ack, 1, MSG_NOSIGNAL) != 1) return;
  }
}

}  // namespace

SysfsServed serve_sysfs() {
  SysfsServed served;
  std::string program = server_program(&served.why);
  if (program.empty()) return served;
  int page_fd = memfd_create("hwbridge-sysfs-link", MFD_CLOEXEC);
  void* map = page_fd < 0 || ftruncate(page_fd, sizeof(LinkPage)) != 0
                  ? MAP_FAILED
                  : mmap(nullptr, sizeof(LinkPage), PROT_READ | PROT_WRITE, MAP_SHARED, page_fd, 0);
  int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Close-on-exec (not through pidfd_open(): glibc 2.36 declares it for C
  // only). None under valgrind, which lacks the call: the server
  // then cannot tell when the board's process has ended.
  int board = static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0));
  int sockets[2];
  if (map == MAP_FAILED || wake < 0 || socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) {
    served.why = failed("cannot make the server's link");
    for (int fd : {page_fd, wake, board}) {
      if (fd >= 0) close(fd);
    }
    if (map != MAP_FAILED) munmap(map, sizeof(LinkPage));
    return served;
  }
  auto* page = new (map) LinkPage{};
  page->version = LINK_VERSION;
  pid_t first = start_server(program, {sockets[1], page_fd, wake, board});
  served.why = first < 0 ? failed(("cannot start " + program).c_str()) : "";
  close(sockets[1]);
  close(page_fd);
  if (board >= 0) close(board);
  // The first process leaves the serving to a child of its own at once.
  while (first > 0 && waitpid(first, nullptr, 0) < 0 && errno == EINTR) {
  }
  char kind = 'F';
  if (first > 0) receive_answer(sockets[0], &kind, &served.dir, &served.why);
  if (kind == 'S') {
    // From the levels the page starts with, every change is counted.
    std::lock_guard<std::recursive_mutex> guard(board_lock());
    for (unsigned line = 0; line < LINK_LINES; ++line) page->lines[line].store(link_word(0, level_of(line)));
    on_level_change([page, wake](unsigned line, int level, uint64_t) { count_change(page, wake, line, level); });
    std::thread(take_driven_levels, sockets[0]).detach();
    return served;
  }
  munmap(map, sizeof(LinkPage));
  close(wake);
  // A plain directory is the server's too: it stays open until the program
  // has ended, when the server removes it.
  if (kind != 'P') {
    close(sockets[0]);
    served.dir.clear();
  }
  return served;
}

}  // namespace hwsim
