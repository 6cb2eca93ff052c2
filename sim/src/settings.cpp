// SPDX-License-Identifier: MIT
#include "settings.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "block.h"

namespace hwsim {

void report_setting(const char* variable, const std::string& why) {
  std::fprintf(stderr, "hwbridge-sim: %s: %s\n", variable, why.c_str());
}

void bad_setting(const char* variable, const std::string& why) {
  report_setting(variable, why);
  std::exit(2);
}

namespace {

// The library builds "<dir>/gpioNN/value" in a 32-byte buffer.
constexpr size_t SYSFS_DIR_MAX = 16;

std::string env(const char* name, const char* fallback = "") {
  const char* v = std::getenv(name);
  return v != nullptr ? v : fallback;
}

std::string one_of(const char* variable, const std::string& value, std::initializer_list<const char*> choices) {
  std::string names;
  for (const char* c : choices) {
    if (value == c) return value;
    names += names.empty() ? c : std::string(", ") + c;
  }
  bad_setting(variable, "unknown value '" + value + "' (one of: " + names + ")");
}

// One "LINE=LEVEL" in decimal digits; a number too big for its type is
// refused, not wrapped.
bool read_input(const std::string& item, unsigned* line, int* level) {
  const char* end = item.data() + item.size();
  auto at = std::from_chars(item.data(), end, *line);
  if (at.ec != std::errc() || at.ptr == end || *at.ptr != '=') return false;
  at = std::from_chars(at.ptr + 1, end, *level);
  return at.ec == std::errc() && at.ptr == end;
}

// "18=1,23=0": BCM line = level, comma separated.
std::vector<std::pair<unsigned, int>> parse_inputs(const std::string& text) {
  std::vector<std::pair<unsigned, int>> inputs;
  if (text.empty()) return inputs;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma - start);
    unsigned line = 0;
    int level = 0;
    if (!read_input(item, &line, &level) || line >= GPIO_LINES || (level != 0 && level != 1)) {
      bad_setting("HWBRIDGE_SIM_INPUTS", "'" + text +
                                             "' is not a list of line=level (line 0 to 53, "
                                             "level 0 or 1), e.g. 18=1,23=0");
    }
    inputs.emplace_back(line, level);
    if (comma == std::string::npos) return inputs;
    start = comma + 1;
  }
}

// The rate the kernel's VPU clock shows: 1 to 4294967295 Hz, decimal.
std::string parse_core_clock(const std::string& text) {
  unsigned long long hz = 0;
  const char* end = text.data() + text.size();
  auto at = std::from_chars(text.data(), end, hz);
  if (!text.empty() && (at.ec != std::errc() || at.ptr != end || hz == 0 || hz > 0xFFFFFFFFull)) {
    bad_setting("HWBRIDGE_SIM_CORE_CLOCK", "'" + text + "' is not a clock rate in Hz (1 to 4294967295)");
  }
  return text;
}

// A comma-separated list of names, each setting its flag; an empty list sets
// none. `what` and `example` go into the message for a name not among them.
struct Name {
  const char* name;
  bool* flag;
};
void parse_names(const char* variable, const std::string& text, std::initializer_list<Name> names, const char* what,
                 const char* example) {
  size_t start = 0;
  while (!text.empty()) {
    size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    bool known = false;
    for (const Name& n : names) {
      if (item == n.name) *n.flag = known = true;
    }
    if (!known) bad_setting(variable, "'" + text + "' is not a list of " + what + ", e.g. " + example);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

// The kernel's own bus drivers the board shows as loaded: i2c, spi, both
// (comma-separated) or none.
void parse_drivers(const std::string& text, Settings& s) {
  parse_names("HWBRIDGE_SIM_DRIVERS", text, {{"i2c", &s.i2c_driver}, {"spi", &s.spi_driver}}, "the drivers i2c and spi",
              "i2c,spi");
}

// The groups that own the kernel's nodes, of gpio, i2c and spi; unset, all.
void parse_groups(const char* text, Settings& s) {
  if (text == nullptr) return;
  s.gpio_group = s.i2c_group = s.spi_group = false;
  parse_names("HWBRIDGE_SIM_GROUPS", text, {{"gpio", &s.gpio_group}, {"i2c", &s.i2c_group}, {"spi", &s.spi_group}},
              "the groups gpio, i2c and spi", "gpio,i2c");
}

}  // namespace

Settings read_settings() {
  Settings s;
  s.board = env("HWBRIDGE_SIM_BOARD");
  s.kernel = env("HWBRIDGE_SIM_KERNEL");
  s.core_clock = parse_core_clock(env("HWBRIDGE_SIM_CORE_CLOCK"));
  s.enable_uart = one_of("HWBRIDGE_SIM_ENABLE_UART", env("HWBRIDGE_SIM_ENABLE_UART", "1"), {"0", "1"}) == "1";
  s.uart0 = one_of("HWBRIDGE_SIM_UART0", env("HWBRIDGE_SIM_UART0", "1"), {"0", "1"}) == "1";
  parse_drivers(env("HWBRIDGE_SIM_DRIVERS"), s);
  s.drivers_set = std::getenv("HWBRIDGE_SIM_DRIVERS") != nullptr;
  parse_groups(std::getenv("HWBRIDGE_SIM_GROUPS"), s);
  s.cpuinfo = env("HWBRIDGE_SIM_CPUINFO");
  s.device_tree = env("HWBRIDGE_SIM_DEVICE_TREE");
  s.mem = env("HWBRIDGE_SIM_MEM");
  s.tty = env("HWBRIDGE_SIM_TTY");
  s.uart_peer = one_of("HWBRIDGE_SIM_UART_PEER", env("HWBRIDGE_SIM_UART_PEER", "modem"),
                       {"modem", "loopback", "silent", "monitor"});
  s.modem_state = env("HWBRIDGE_SIM_MODEM");
  s.sysfs = env("HWBRIDGE_SIM_SYSFS");
  if (s.sysfs.size() > SYSFS_DIR_MAX) {
    bad_setting("HWBRIDGE_SIM_SYSFS", "'" + s.sysfs + "' is longer than 16 characters");
  }
  s.i2c = env("HWBRIDGE_SIM_I2C", "adc@8");
  s.spi = env("HWBRIDGE_SIM_SPI", "loopback");
  s.inputs = parse_inputs(env("HWBRIDGE_SIM_INPUTS"));
  s.trace = env("HWBRIDGE_SIM_TRACE");
  s.vcd = env("HWBRIDGE_SIM_VCD");
  s.stimulus = env("HWBRIDGE_SIM_STIMULUS");
  s.control = env("HWBRIDGE_SIM_CONTROL");
  return s;
}

}  // namespace hwsim
