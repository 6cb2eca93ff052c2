// SPDX-License-Identifier: MIT
// The virtual board's settings, one variable at a time set to any text. The
// settings are read in a child: a refusal must be exit status 2 with one
// line on standard error naming that variable, an acceptance status 0; for
// the variables with a closed set of values the harness knows which.
//
// Input: one byte choosing the variable, then its text (up to the first NUL).
#include <errno.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bring_up_parts.h"
#include "fuzz_check.h"
#include "settings.h"

namespace {

enum class Known { Yes, No, Unknown };

struct Variable {
  const char* name;
  // Whether the text must be accepted, as far as the harness can tell.
  Known (*accepts)(const std::string&);
};

Known peer(const std::string& t) { return t == "modem" || t == "loopback" || t == "silent" ? Known::Yes : Known::No; }
Known spi(const std::string& t) { return t == "loopback" ? Known::Yes : Known::Unknown; }
Known sysfs(const std::string& t) { return t.size() <= 16 ? Known::Yes : Known::No; }
Known unknown(const std::string&) { return Known::Unknown; }

// "line=level" items: decimal line 0 to 53, level 0 or 1. Other spellings of
// the level and lines of ten digits or more (leading zeros) are left to the
// status checks alone.
Known inputs(const std::string& t) {
  if (t.empty()) return Known::Yes;
  size_t start = 0;
  for (;;) {
    size_t comma = t.find(',', start);
    std::string item = t.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    size_t eq = item.find('=');
    if (item.empty() || item[0] < '0' || item[0] > '9') return Known::No;
    if (eq == std::string::npos) return Known::No;
    std::string line = item.substr(0, eq), level = item.substr(eq + 1);
    if (line.find_first_not_of("0123456789") != std::string::npos) return Known::Unknown;
    if (line.size() > 9) return Known::Unknown;
    if (std::stoul(line) >= 54) return Known::No;
    if (level != "0" && level != "1") return Known::Unknown;
    if (comma == std::string::npos) return Known::Yes;
    start = comma + 1;
  }
}

const Variable VARIABLES[] = {
    {"HWBRIDGE_SIM_UART_PEER", peer}, {"HWBRIDGE_SIM_SPI", spi},     {"HWBRIDGE_SIM_SYSFS", sysfs},
    {"HWBRIDGE_SIM_INPUTS", inputs},  {"HWBRIDGE_SIM_I2C", unknown},
};

const char* const ALL[] = {"HWBRIDGE_SIM_UART_PEER", "HWBRIDGE_SIM_SPI", "HWBRIDGE_SIM_SYSFS", "HWBRIDGE_SIM_INPUTS",
                           "HWBRIDGE_SIM_I2C"};

// Runs the check of every setting in a child; its status and standard error.
int read_in_child(const char* name, const std::string& text, std::string* err) {
  int pipe_fds[2];
  FUZZ_CHECK(pipe(pipe_fds) == 0);
  pid_t child = fork();
  FUZZ_CHECK(child >= 0);
  if (child == 0) {
    dup2(pipe_fds[1], STDERR_FILENO);
    keep_exit_status();
    close(pipe_fds[0]);
    for (const char* v : ALL) unsetenv(v);
    setenv(name, text.c_str(), 1);
    hwsim::Settings s = hwsim::read_settings();
    hwsim::configure_bsc1(s.i2c);
    std::fflush(stderr);
    _exit(0);
  }
  close(pipe_fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) err->append(buf, static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  FUZZ_CHECK(wait_for(child, &status));
  FUZZ_CHECK(WIFEXITED(status));
  return WEXITSTATUS(status);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return -1;
  const Variable& v = VARIABLES[data[0] % (sizeof VARIABLES / sizeof VARIABLES[0])];
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  text = text.substr(0, text.find('\0'));
  std::string err;
  int status = read_in_child(v.name, text, &err);
  FUZZ_CHECK(status == 0 || status == 2);
  if (status == 2) {
    std::string prefix = std::string("hwbridge-sim: ") + v.name + ": ";
    FUZZ_CHECK(err.compare(0, prefix.size(), prefix) == 0);
    FUZZ_CHECK(!err.empty() && err.back() == '\n');
  } else {
    FUZZ_CHECK(err.empty());
  }
  Known want = v.accepts(text);
  if (want != Known::Unknown) FUZZ_CHECK((status == 0) == (want == Known::Yes));
  return 0;
}
