// SPDX-License-Identifier: MIT
// The reaper is forked from the program while the board comes up, before any
// of the board's threads, and forks once more at once: it is no child of the
// program's (which reaps the first process, as it does its sysfs server's),
// it runs in a session of its own, so that a signal to the program's process
// group does not reach it, its standard input and output are /dev/null, it
// works from /, and of the program's files it keeps only its end of the link,
// the trace and a pidfd of the program's process. It runs nothing of the
// program's but this file and the trace's writer, and ends with _exit: no
// exit handler or destructor of the program's runs twice.
//
// The link is a socket whose other end only the program holds, close-on-exec:
// it closes once the program's image has ended with all its threads, by exit,
// signal or exec (a child the program forks without exec keeps it open until
// it has ended too). Until then the board tells the reaper what it made and
// asks it to make its directories and the control FIFO (so that nothing is
// made that the reaper does not know of) and hands it the UART's pty master. Then the reaper reads what the program
// wrote to the UART that nobody read (a write returns with the bytes queued
// for the master, which keeps them after the slave has closed), logs it as
// uart_rx, and removes what the board made; a setting's path (the control
// FIFO), which an exec'd program on the board finds there and uses, waits for
// the process to end.
#include "reaper.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <vector>

#include "observers.h"

namespace hwsim {

namespace {

int link_fd = -1;  // the program's end; -1 without a reaper
UartInFlight* in_flight = nullptr;
pid_t in_flight_owner = 0;
constexpr int QUIET_MS = 1000;

enum class Reap { AT_END, AT_PROCESS };

// What the reaper made: a path as it was then.
struct Made {
  std::string path;
  dev_t dev;
  ino_t ino;
  Reap when;
};

void send_message(char kind, const std::string& path, int fd = -1) {
  if (link_fd < 0) return;
  std::string text = kind + path;
  iovec part{text.data(), text.size()};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
  }
  while (sendmsg(link_fd, &message, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

// A request and the reaper's answer: an errno, then a name. One at a time.
std::string ask(char kind, const std::string& text, int* error) {
  static std::mutex one_at_a_time;
  std::lock_guard<std::mutex> guard(one_at_a_time);
  send_message(kind, text);
  char answer[4096];
  ssize_t n;
  while ((n = recv(link_fd, answer, sizeof answer, 0)) < 0 && errno == EINTR) {
  }
  if (n < static_cast<ssize_t>(sizeof(int))) {
    *error = EPIPE;
    return "";
  }
  std::memcpy(error, answer, sizeof(int));
  return std::string(answer + sizeof(int), static_cast<size_t>(n) - sizeof(int));
}

void answer(int link, int error, const std::string& name) {
  std::string message(reinterpret_cast<const char*>(&error), sizeof error);
  message += name;
  send(link, message.data(), message.size(), MSG_NOSIGNAL);
}

// Makes what the board asks for and keeps it in `made`.
void make(int link, char kind, std::string path, std::vector<Made>& made) {
  int error = 0;
  if (kind == 'd') {
    if (mkdtemp(path.data()) == nullptr) error = errno;
  } else if (mkfifo(path.c_str(), 0600) != 0) {
    error = errno;
  }
  struct stat st {};
  if (error == 0 && lstat(path.c_str(), &st) == 0) {
    made.push_back({path, st.st_dev, st.st_ino, kind == 'd' ? Reap::AT_END : Reap::AT_PROCESS});
  }
  answer(link, error, error == 0 ? path : "");
}

// Every descriptor but the ones in `keep` (sorted) is closed.
void close_all_but(std::vector<int> keep) {
  std::sort(keep.begin(), keep.end());
  unsigned from = 0;
  for (int fd : keep) {
    if (fd < 0) continue;
    if (static_cast<unsigned>(fd) > from) close_range(from, static_cast<unsigned>(fd) - 1, 0);
    from = static_cast<unsigned>(fd) + 1;
  }
  close_range(from, ~0U, 0);
}

// The program's dispositions and mask are not the reaper's: none of its
// handlers runs here.
void own_signals() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
}

// What the program's UART reader took from the master and had not logged.
void log_in_flight(UartInFlight* held, UartLogger log) {
  uint32_t n = held->size.exchange(0, std::memory_order_acquire);
  if (n > 0 && n <= UART_IN_FLIGHT_MAX) log(held->data, n);
}

// Logs what is waiting on the master: true while a slave is open.
bool log_waiting(int master, UartLogger log) {
  uint8_t buf[4096];
  for (;;) {
    ssize_t got = read(master, buf, sizeof buf);
    if (got > 0) {
      log(buf, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      return got < 0 && errno == EAGAIN;
    }
  }
}

// Until every slave has closed (EIO) and nothing is left: as the link
// closes, the program's descriptors of the slave may still be closing, and
// bytes written may still be on their way to the master. A slave that stays
// open (a descriptor the program let an exec'd program keep) is given a
// second of quiet.
void log_what_is_left(int master, UartLogger log) {
  pollfd p{master, POLLIN, 0};
  while (log_waiting(master, log) && poll(&p, 1, QUIET_MS) > 0) {
  }
  close(master);
}

void remove_made(const std::vector<Made>& made, Reap when) {
  for (const Made& m : made) {
    struct stat st {};
    if (m.when != when || lstat(m.path.c_str(), &st) != 0 || st.st_dev != m.dev || st.st_ino != m.ino) continue;
    std::error_code ignored;
    std::filesystem::remove_all(m.path, ignored);
  }
}

// Takes one message of the board's; false once the link has closed.
bool take_message(int link, std::vector<Made>& made, int& master, UartLogger& log) {
  char text[4096];
  iovec part{text, sizeof text};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t n;
  while ((n = recvmsg(link, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
  }
  if (n <= 0) return false;  // the program's image has ended
  cmsghdr* c = CMSG_FIRSTHDR(&message);
  if (c != nullptr && c->cmsg_type == SCM_RIGHTS) {
    if (master >= 0) close(master);
    std::memcpy(&master, CMSG_DATA(c), sizeof master);
  }
  std::string path(text + 1, static_cast<size_t>(n - 1));
  if (text[0] == 'd' || text[0] == 'p') {
    make(link, text[0], path, made);
  } else if (text[0] == 'u' && path.size() == sizeof log) {
    std::memcpy(&log, path.data(), sizeof log);
  } else if (text[0] == 'f') {
    made.erase(std::remove_if(made.begin(), made.end(), [&](const Made& m) { return m.path == path; }), made.end());
  }
  return true;
}

// Once the program's process has ended while a child it forked still holds
// the link, nobody else reads the UART: the reaper logs what the children
// send as it comes, until no slave is left open.
[[noreturn]] void run_reaper(int link, int process) {
  observe_events(nullptr);  // the trace's file only
  std::vector<Made> made;
  int master = -1;
  UartLogger log = nullptr;
  bool process_ended = false;
  for (;;) {
    bool reading = process_ended && master >= 0 && log != nullptr;
    pollfd watched[3] = {
        {link, POLLIN, 0}, {process_ended ? -1 : process, POLLIN, 0}, {reading ? master : -1, POLLIN, 0}};
    if (poll(watched, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (watched[1].revents != 0) {
      process_ended = true;
      if (master >= 0 && log != nullptr) log_in_flight(in_flight, log);
    } else if (watched[2].revents != 0) {
      if (!log_waiting(master, log)) {
        close(master);
        master = -1;
      }
    } else if (!take_message(link, made, master, log)) {
      break;
    }
  }
  if (master >= 0 && log != nullptr) {
    log_in_flight(in_flight, log);
    log_what_is_left(master, log);
  }
  remove_made(made, Reap::AT_END);
  pollfd ended{process, POLLIN, 0};
  while (process >= 0 && poll(&ended, 1, -1) < 0 && errno == EINTR) {
  }
  remove_made(made, Reap::AT_PROCESS);
  _exit(0);
}

}  // namespace

void start_reaper(int trace) {
  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) return;
  // Without a pidfd (a kernel before 5.3) the process's end is taken to be
  // its image's.
  int process = static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0));
  void* page = mmap(nullptr, sizeof(UartInFlight), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  in_flight = page == MAP_FAILED ? nullptr : new (page) UartInFlight{};
  pid_t first = fork();
  if (first == 0) {
    if (fork() != 0) _exit(0);
    setsid();
    // Out of the way of standard input and output, which become /dev/null
    // (but a trace that the program's closed stdio let take their number).
    int link = fcntl(sockets[1], F_DUPFD, 3);
    if (process >= 0) process = fcntl(process, F_DUPFD, 3);
    int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) {
      if (null >= 0 && fd != trace) dup2(null, fd);
    }
    close_all_but({0, 1, 2, link, process, trace});
    own_signals();
    if (chdir("/") != 0) _exit(0);
    run_reaper(link, process);
  }
  close(sockets[1]);
  if (process >= 0) close(process);
  if (first < 0) {
    close(sockets[0]);
    if (in_flight != nullptr) munmap(in_flight, sizeof(UartInFlight));
    in_flight = nullptr;
    return;
  }
  in_flight_owner = getpid();
  while (waitpid(first, nullptr, 0) < 0 && errno == EINTR) {
  }
  link_fd = sockets[0];
}

bool has_reaper() { return link_fd >= 0; }

UartInFlight* uart_in_flight() { return getpid() == in_flight_owner ? in_flight : nullptr; }

std::string reaper_make_dir(const char* pattern) {
  int error = 0;
  std::string name = ask('d', pattern, &error);
  errno = error;
  return name;
}

int reaper_make_fifo(const std::string& path) {
  int error = 0;
  ask('p', path, &error);
  return error;
}

void forget(const std::string& path) { send_message('f', path); }

// The reaper is a copy of this process: the function is at the same place.
void reap_uart(int master, UartLogger log) {
  send_message('u', std::string(reinterpret_cast<const char*>(&log), sizeof log), master);
}

}  // namespace hwsim
