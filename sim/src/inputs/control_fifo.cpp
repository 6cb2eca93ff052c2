// The board driven from outside at any moment (HWBRIDGE_SIM_CONTROL): a
// FIFO that takes lines of commands, as a stimulus line without its time,
// e.g. `echo pin2=1 > run/ctl`. The board makes the FIFO when it does not
// exist (and removes it at exit), or uses the one there. A line that does
// not parse is reported on standard error and left out.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "bring_up_parts.h"
#include "inputs/board_commands.h"
#include "settings.h"

namespace hwsim {

namespace {

constexpr const char* VARIABLE = "HWBRIDGE_SIM_CONTROL";

struct Made {
  std::string path;
  pid_t owner = 0;
};

Made& made() {
  static Made* m = new Made;
  return *m;
}

// Only the process that made the FIFO removes it, not a child that exits.
void remove_made() {
  if (made().owner == getpid()) unlink(made().path.c_str());
}

void run_line(const std::string& line) {
  std::vector<BoardCommand> commands;
  std::string why;
  if (!parse_commands(line, commands, why)) {
    std::fprintf(stderr, "hwbridge-sim: %s: '%s': %s\n", VARIABLE, line.c_str(), why.c_str());
    return;
  }
  for (const BoardCommand& c : commands) run_command(c);
}

// Opened for writing too, so that the FIFO never reads as ended between
// two writers.
void serve(int fd) {
  std::string pending;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    pending.append(buf, static_cast<size_t>(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      std::string line = pending.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      run_line(line);
    }
  }
}

}  // namespace

void start_control(const std::string& path) {
  if (path.empty()) return;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT || mkfifo(path.c_str(), 0600) != 0) {
      bad_setting(VARIABLE, "cannot make the FIFO '" + path + "': " + std::strerror(errno));
    }
    made() = Made{path, getpid()};
    std::atexit(remove_made);
  } else if (!S_ISFIFO(st.st_mode)) {
    bad_setting(VARIABLE, "'" + path + "' exists and is not a FIFO");
  }
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) bad_setting(VARIABLE, "cannot open '" + path + "': " + std::strerror(errno));
  std::thread(serve, fd).detach();
}

}  // namespace hwsim
