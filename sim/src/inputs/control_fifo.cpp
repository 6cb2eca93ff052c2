// SPDX-License-Identifier: MIT
// The board driven from outside at any moment (HWBRIDGE_SIM_CONTROL): a
// FIFO that takes lines of commands, as a stimulus line without its time,
// e.g. `echo pin2=1 > run/ctl`. The board makes the FIFO when it does not
// exist (and it goes with the process, however that ends), or uses the one
// there. A line that does
// not parse is reported on standard error and left out.
//
// A line ends at its newline or when the FIFO has no writer left, so that
// `printf pin2=1 > run/ctl` is a line too and what one writer left unfinished
// never runs into the next writer's. Lines are at most MAX_LINE bytes: a
// longer one is reported (not echoed) and left out up to its end.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "bring_up_parts.h"
#include "escaped_text.h"
#include "inputs/board_commands.h"
#include "made_files.h"
#include "settings.h"

namespace hwsim {

namespace {

constexpr const char* VARIABLE = "HWBRIDGE_SIM_CONTROL";

void run_line(const std::string& line) {
  std::vector<BoardCommand> commands;
  std::string why;
  if (!parse_commands(line, commands, why)) {
    report_setting(VARIABLE, quoted(line) + ": " + why);
    return;
  }
  for (const BoardCommand& c : commands) run_command(c);
}

// The bytes of the FIFO cut into lines, each run as it ends.
class Lines {
 public:
  void take(const char* bytes, size_t n) {
    while (n > 0) {
      const char* newline = static_cast<const char*>(std::memchr(bytes, '\n', n));
      size_t part = newline != nullptr ? static_cast<size_t>(newline - bytes) : n;
      if (!too_long_ && line_.size() + part > MAX_LINE) {
        too_long_ = true;
        line_.clear();
        std::fprintf(stderr, "hwbridge-sim: %s: a line of more than %zu bytes, left out\n", VARIABLE, MAX_LINE);
      }
      if (!too_long_) line_.append(bytes, part);
      if (newline == nullptr) return;
      end();
      bytes += part + 1;
      n -= part + 1;
    }
  }

  void end() {
    if (!too_long_) {
      if (!line_.empty() && line_.back() == '\r') line_.pop_back();
      run_line(line_);
    }
    line_.clear();
    too_long_ = false;
  }

  bool empty() const { return line_.empty() && !too_long_; }

 private:
  std::string line_;
  bool too_long_ = false;
};

// One reading end at a time, each until the FIFO has no writer left; the
// next one is opened before that one is closed, so that a writer always
// finds a reader. Opened without blocking, a reading end's poll() waits for
// a writer that has not come yet; read() then blocks until the writers are
// gone.
void serve(std::string path, int fd) {
  Lines lines;
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) != 0) {
      if (n > 0) {
        lines.take(buf, static_cast<size_t>(n));
      } else if (errno != EINTR) {
        break;
      }
    }
    if (!lines.empty()) lines.end();
    int next = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    close(fd);
    fd = next;
    if (fd < 0) break;
  }
  std::fprintf(stderr, "hwbridge-sim: %s: '%s' cannot be read any more: %s\n", VARIABLE, path.c_str(),
               std::strerror(errno));
}

}  // namespace

void start_control(const std::string& path) {
  if (path.empty()) return;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    // A program the process execs finds it there and uses it: it goes once
    // the process has ended.
    int error = errno == ENOENT ? make_own_fifo(path) : errno;
    if (error != 0) bad_setting(VARIABLE, "cannot make the FIFO '" + path + "': " + std::strerror(error));
  } else if (!S_ISFIFO(st.st_mode)) {
    bad_setting(VARIABLE, "'" + path + "' exists and is not a FIFO");
  }
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) bad_setting(VARIABLE, "cannot open '" + path + "': " + std::strerror(errno));
  std::thread(serve, path, fd).detach();
}

}  // namespace hwsim
