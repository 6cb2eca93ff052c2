// SPDX-License-Identifier: MIT
#include "records/record_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "settings.h"

namespace hwsim {

namespace {

void say_cannot_write(const char* variable, const std::string& path, const char* why) {
  report_setting(variable, "cannot write '" + path + "': " + why + "; nothing more is written to it");
}

// One write with SIGPIPE blocked in this thread. The signal a closed pipe
// raises is sent to the writing thread; it is taken back here unless one was
// pending already, so that nothing of the program's own is lost.
ssize_t write_without_sigpipe(int fd, const char* data, size_t n) {
  sigset_t pipe_signal, old_mask, pending;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);
  bool was_pending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  ssize_t written = ::write(fd, data, n);
  int error = errno;
  if (written < 0 && error == EPIPE && !was_pending) {
    timespec none{};
    while (sigtimedwait(&pipe_signal, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  errno = error;
  return written;
}

}  // namespace

int open_record(const char* variable, const std::string& path, int flags) {
  // Without O_NONBLOCK, opening a FIFO waits for a reader, here before main.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | flags, 0644);
  if (fd < 0) {
    struct stat st {};
    if (errno == ENXIO && ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
      say_cannot_write(variable, path, "no process reads the FIFO");
      return -1;
    }
    bad_setting(variable, "cannot write '" + path + "': " + std::strerror(errno));
  }
  // Writes wait for a slow reader as they would for a slow disk.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool write_record(int fd, const std::string& data, const char* variable, const std::string& path) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write_without_sigpipe(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      say_cannot_write(variable, path, std::strerror(n < 0 ? errno : ENOSPC));
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace hwsim
