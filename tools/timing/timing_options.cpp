// SPDX-License-Identifier: MIT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "timing.h"

namespace timing {

namespace {

constexpr const char* USAGE =
    "usage: hwbridge-timing [OPTION]... TRACE\n"
    "Tells what a virtual board's trace (HWBRIDGE_SIM_TRACE) shows: its events in\n"
    "words, then a timing diagram of GPIO lines with the buses' traffic beneath.\n"
    "\n"
    "  --from TIME        start of the window (default 0, the board's start)\n"
    "  --to TIME          end of the window (default: the program's end, else a\n"
    "                     little after the last event)\n"
    "  --end TIME         when the program ended: lines are drawn up to there\n"
    "  --resolution TIME  time per column, down to 1us (default: the window\n"
    "                     over the width, rounded up to 1, 2 or 5 of a unit)\n"
    "  --width COLUMNS    columns of the diagram without --resolution (default 64)\n"
    "  --pin PIN[=ROLE]   draw board pin PIN (2 to 13), with a name for its role\n"
    "  --bcm LINE[=ROLE]  draw BCM line LINE (0 to 53)\n"
    "                     (default: every line the program made an output)\n"
    "  --no-events        leave out the list of events\n"
    "  --no-buses         leave out the SPI, I2C, UART and modem lanes\n"
    "  --help             show this and exit\n"
    "\n"
    "TIME is a number with us, ms or s (250us, 1.5ms, 2s); a bare number is ms.\n"
    "Times count from the board's start, as the trace does, up to 10000000s.\n"
    "TRACE may be a pipe. A trace line that holds a number the tool cannot take\n"
    "(not whole, or past 10^13) or is longer than 16 MiB is refused by its number.\n";

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "hwbridge-timing: %s\nTry 'hwbridge-timing --help'.\n", why.c_str());
  std::exit(2);
}

long long number(const std::string& text, const std::string& option, long long low, long long high) {
  char* end = nullptr;
  long long n = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || n < low || n > high) {
    fail(option + " " + text + ": not a number from " + std::to_string(low) + " to " + std::to_string(high));
  }
  return n;
}

LineChoice line_choice(const std::string& text, bool board_pin) {
  size_t eq = text.find('=');
  std::string option = board_pin ? "--pin" : "--bcm";
  int n = static_cast<int>(number(text.substr(0, eq), option, board_pin ? 2 : 0, board_pin ? 13 : LAST_LINE));
  return LineChoice{board_pin, n, eq == std::string::npos ? "" : text.substr(eq + 1)};
}

}  // namespace

bool parse_time(const std::string& text, long long& us) {
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  std::string unit = end;
  double scale = unit == "us" ? 1 : unit == "ms" || unit.empty() ? 1e3 : unit == "s" ? 1e6 : -1;
  // Written so that NaN fails too.
  if (text.empty() || end == text.c_str() || scale < 0 || !(value >= 0 && value * scale <= MAX_TIME_US)) return false;
  us = static_cast<long long>(value * scale + 0.5);
  return true;
}

std::string time_text(long long us) {
  if (us != 0 && us % 1000000 == 0) return std::to_string(us / 1000000) + "s";
  if (us != 0 && us % 1000 == 0) return std::to_string(us / 1000) + "ms";
  return us == 0 ? "0" : std::to_string(us) + "us";
}

long long nice_step(long long us) {
  for (long long decade = 1;; decade *= 10) {
    for (long long m : {1, 2, 5}) {
      if (m * decade >= us) return m * decade;
    }
  }
}

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail(arg + " needs a value");
      return argv[++i];
    };
    auto time = [&](long long& us) {
      std::string text = value();
      if (!parse_time(text, us)) fail(arg + " " + text + ": not a time such as 250us, 1.5ms or 2s");
    };
    if (arg == "--help") {
      std::fputs(USAGE, stdout);
      std::exit(0);
    } else if (arg == "--from") {
      time(o.from_us);
    } else if (arg == "--to") {
      time(o.to_us);
    } else if (arg == "--end") {
      time(o.end_us);
    } else if (arg == "--resolution") {
      time(o.resolution_us);
      if (o.resolution_us < 1) fail("--resolution: at least 1us");
    } else if (arg == "--width") {
      o.width = static_cast<int>(number(value(), arg, 16, 1000));
    } else if (arg == "--pin" || arg == "--bcm") {
      o.lines.push_back(line_choice(value(), arg == "--pin"));
    } else if (arg == "--no-events") {
      o.events = false;
    } else if (arg == "--no-buses") {
      o.buses = false;
    } else if (arg.empty() || arg[0] == '-' || !o.trace.empty()) {
      fail("unexpected '" + arg + "'");
    } else {
      o.trace = arg;
    }
  }
  if (o.trace.empty()) fail("no trace file given");
  if (o.to_us >= 0 && o.to_us <= o.from_us) fail("--to must come after --from");
  return o;
}

}  // namespace timing
