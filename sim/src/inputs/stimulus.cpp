// SPDX-License-Identifier: MIT
// A timed stimulus (HWBRIDGE_SIM_STIMULUS): a file of lines
//
//   500ms pin2=1
//   +20ms pin2=0
//   1s uart "OK\r\n"
//
// each a time (microseconds, milliseconds or seconds since the board came
// up, or with + after the line before) and the commands run then. Blank
// lines and comments (from a word that begins with #) are left out. The whole file is read and checked
// while the board comes up; a thread then runs it on the board's clock.
//
// The file is at most MAX_FILE bytes and a line at most MAX_LINE, as for
// the control FIFO: what the board holds before main stays bounded, and so
// does a message that quotes a word of the file.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "board_clock.h"
#include "bring_up_parts.h"
#include "escaped_text.h"
#include "inputs/board_commands.h"
#include "settings.h"

namespace hwsim {

namespace {

constexpr const char* VARIABLE = "HWBRIDGE_SIM_STIMULUS";
// A day: far enough for any run, small enough for no overflow.
constexpr uint64_t LONGEST_US = 86400ull * 1000000;
constexpr unsigned long TIMER_SLACK_NS = 1000;
// 16 MiB: room for a minute of the fastest square wave the stimulus keeps
// up with (about 10 kHz: 1.2 million lines such as "+50us pin2=1", 15.6 MB),
// while the largest file still parses in about half a second and 150 MB.
// A file of many GB (a sparse one is quick to make) would hold the program
// before main for minutes and take its memory.
constexpr off_t MAX_FILE = 16 << 20;

struct Step {
  uint64_t t_us;
  std::vector<BoardCommand> commands;
};

// "500ms", "+20ms", "250us", "2s"; false when it is none of those.
bool parse_time(const std::string& word, uint64_t before, uint64_t& t_us) {
  bool relative = !word.empty() && word[0] == '+';
  size_t first = relative ? 1 : 0;
  size_t unit = word.find_first_not_of("0123456789", first);
  if (unit == first || unit == std::string::npos || unit - first > 9) return false;
  std::string u = word.substr(unit);
  uint64_t scale = u == "us" ? 1 : u == "ms" ? 1000 : u == "s" ? 1000000 : 0;
  if (scale == 0) return false;
  t_us = std::stoull(word.substr(first, unit - first)) * scale + (relative ? before : 0);
  return t_us <= LONGEST_US;
}

// The file's bytes. Only a regular file is taken: it is read to its end
// without waiting on anyone, where a FIFO or a terminal could hold the
// program before main for ever and a directory reads as nothing. One over
// MAX_FILE is refused by its size before it is read, and so is one that
// reads longer than its size said (one that grows, or a kernel file such as
// /proc/self/pagemap, which shows 0 and reads on for hundreds of GB).
std::string read_text(const std::string& path) {
  auto fail = [&](const std::string& why) { bad_setting(VARIABLE, "cannot read '" + path + "': " + why); };
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) fail(std::strerror(errno));
  if (S_ISDIR(st.st_mode)) fail(std::strerror(EISDIR));
  if (!S_ISREG(st.st_mode)) fail("not a regular file");
  const std::string too_large = "larger than " + std::to_string(MAX_FILE >> 20) + " MiB";
  if (st.st_size > MAX_FILE) fail(too_large);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) != 0;) {
    if (n > 0) {
      text.append(buf, static_cast<size_t>(n));
      if (text.size() > static_cast<size_t>(MAX_FILE)) fail(too_large);
    } else if (errno != EINTR) {
      fail(std::strerror(errno));
    }
  }
  close(fd);
  return text;
}

std::vector<Step> read_steps(const std::string& path, bool own_uart) {
  std::istringstream in(read_text(path));
  std::vector<Step> steps;
  uint64_t t = 0;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    auto fail = [&](const std::string& why) {
      bad_setting(VARIABLE, path + ":" + std::to_string(number) + ": " + why);
    };
    if (line.size() > MAX_LINE) fail("a line of more than " + std::to_string(MAX_LINE) + " bytes");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string when;
    if (!(words >> when) || when[0] == '#') continue;
    uint64_t at = 0;
    if (!parse_time(when, t, at)) fail(quoted(when) + " is not a time such as 500ms, +20ms, 250us or 2s");
    if (at < t) fail(quoted(when) + " is before the line above");
    t = at;
    Step step{t, {}};
    std::string why;
    std::string rest = line.substr(line.find(when) + when.size());
    if (!parse_commands(rest, step.commands, why)) fail(why);
    if (step.commands.empty()) fail("nothing to do at " + when);
    for (const BoardCommand& c : step.commands) {
      if (c.kind == BoardCommand::Kind::uart && !own_uart) {
        fail("uart needs the board's own UART, and HWBRIDGE_SIM_TTY names another device");
      }
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

// Each step keeps at least its distance from the one before: a step the
// machine ran late moves the ones after it by as much, so that a pulse comes
// late but never shorter than written (on the trace's clock: each step waits
// from the moment the one before had run).
void run_steps(std::vector<Step> steps) {
  // The default timer slack (50 us) would make every wait that much late.
  prctl(PR_SET_TIMERSLACK, TIMER_SLACK_NS);
  uint64_t due_before = 0, ran_before = 0;
  for (const Step& step : steps) {
    uint64_t at = std::max(step.t_us, ran_before + (step.t_us - due_before));
    for (uint64_t now; (now = now_us()) < at;) std::this_thread::sleep_for(std::chrono::microseconds(at - now));
    for (const BoardCommand& c : step.commands) run_command(c);
    due_before = step.t_us;
    ran_before = now_us();
  }
}

}  // namespace

void start_stimulus(const std::string& path, bool own_uart) {
  if (path.empty()) return;
  std::vector<Step> steps = read_steps(path, own_uart);
  if (!steps.empty()) std::thread(run_steps, std::move(steps)).detach();
}

}  // namespace hwsim
