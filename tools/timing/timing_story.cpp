// SPDX-License-Identifier: MIT
#include <cstdio>

#include "timing.h"

namespace timing {

namespace {

std::string seconds(long long t_us, bool fine) {
  char buf[32];
  std::snprintf(buf, sizeof buf, fine ? "%10.6f s" : "%7.3f s", static_cast<double>(t_us) / 1e6);
  return buf;
}

std::string duration(long long us) {
  if (us < 1000) return std::to_string(us) + " us";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f ms", static_cast<double>(us) / 1e3);
  return buf;
}

const Signal* signal_of(const std::vector<Signal>& signals, long long bcm) {
  for (const Signal& s : signals) {
    if (s.bcm == bcm) return &s;
  }
  return nullptr;
}

std::string title(const std::vector<Signal>& signals, long long bcm, int revision) {
  const Signal* s = signal_of(signals, bcm);
  return s != nullptr ? s->title() : line_name(static_cast<int>(bcm), revision);
}

std::string i2c_words(const hwsim::TraceEvent& e) {
  char addr[8];
  std::snprintf(addr, sizeof addr, "0x%02llX", e.num("addr"));
  bool read = e.str("dir") == "r";
  std::string what = std::string("I2C ") + (read ? "read from " : "write to ") + addr;
  if (e.fields.contains("rs")) what += " (repeated start)";
  std::vector<int> data = e.array("data");
  if (!data.empty()) what += ": " + hex_bytes(data);
  long long result = e.num("result");
  if (result == 1) what += "  (not acknowledged)";
  if (result == 2) what += "  (clock stretch time-out)";
  if (result == 4) what += "  (ended early)";
  return what;
}

std::string modem_words(const hwsim::TraceEvent& e) {
  std::string state = e.str("state"), was = e.str("was"), cause = e.str("cause");
  long long held = e.num("held_us", 0);
  if (cause == "power_key") return "modem switched " + state + " (power key held " + duration(held) + ")";
  if (cause == "reset") {
    return "modem restarted after a reset pulse of " + duration(held) +
           (was == state ? "" : ", " + was + " -> " + state);
  }
  return "modem now " + state;
}

// "500 Hz, high 25.1%", a steady level, or the line given back to the GPIO.
std::string pwm_words(const hwsim::TraceEvent& e) {
  if (e.fields.contains("period_ns")) {
    long long period = e.num("period_ns"), high = e.num("high_ns");
    if (period <= 0) return "PWM";
    char buf[64];
    std::snprintf(buf, sizeof buf, "PWM %.1f Hz, high %.1f%%", 1e9 / static_cast<double>(period),
                  100.0 * static_cast<double>(high) / static_cast<double>(period));
    return buf;
  }
  if (e.fields.contains("v")) return e.num("v") != 0 ? "PWM steady high" : "PWM steady low";
  return "PWM off (back to the GPIO)";
}

}  // namespace

Story::Story(const std::vector<Signal>& signals, const Options& options, int revision)
    : signals_(signals), options_(options), revision_(revision), rose_(signals.size(), -1) {
  std::puts("  seconds since the board came up:");
}

void Story::say(long long t_us, const std::string& what) const {
  if (t_us >= options_.from_us && t_us <= options_.to_us) {
    std::printf("  %s  %s\n", seconds(t_us, options_.resolution_us < 1000).c_str(), what.c_str());
  }
}

std::string Story::level_words(const hwsim::TraceEvent& e, long long t) {
  long long v = e.num("v");
  std::string what =
      title(signals_, e.num("gpio"), revision_) + (e.ev == "input" ? " input" : "") + (v != 0 ? " high" : " low");
  const Signal* s = signal_of(signals_, e.num("gpio"));
  if (s == nullptr) return what;
  size_t k = static_cast<size_t>(s - signals_.data());
  if (v != 0) {
    rose_[k] = t;
    if (last_fall_ >= 0) what += "  (" + duration(t - last_fall_) + " after " + last_fall_name_ + " fell)";
  } else {
    if (rose_[k] >= 0) what += "  (held high " + duration(t - rose_[k]) + ")";
    last_fall_ = t;
    last_fall_name_ = s->name;
  }
  return what;
}

void Story::tell(const hwsim::TraceEvent& e) {
  const auto t = static_cast<long long>(e.t_us);
  if (unanswered_us_ >= 0) {
    say(unanswered_us_, unanswered_ + (e.ev == "uart_tx" ? "" : "  (no answer)"));
    unanswered_us_ = -1;
  }
  std::string what;
  if (e.ev == "fsel") {
    long long fn = e.num("fn");
    what = title(signals_, e.num("gpio"), revision_) +
           (fn == 1 ? " made an output" : " set to function " + std::to_string(fn));
  } else if (is_level(e)) {
    what = level_words(e, t);
  } else if (e.ev == "pull") {
    std::string pull = e.str("pull");
    what = title(signals_, e.num("gpio"), revision_) + (pull == "off" ? " pull off" : " pull-" + pull);
  } else if (e.ev == "uart_rx") {
    unanswered_us_ = t;
    unanswered_ = "program sent " + quoted(e.array("data"));
    return;
  } else if (e.ev == "uart_tx") {
    what = "far end sent " + quoted(e.array("data"));
  } else if (e.ev == "spi") {
    what = "SPI on CE" + std::to_string(e.num("cs")) + ", mode " + std::to_string(e.num("mode")) + ": out " +
           hex_bytes(e.array("out")) + ", in " + hex_bytes(e.array("in"));
  } else if (e.ev == "spi_gpio") {
    what = "SPI on " + title(signals_, e.num("gpio"), revision_) + "'s chip select: out " + hex_bytes(e.array("out")) +
           ", in " + hex_bytes(e.array("in"));
  } else if (e.ev == "pwm") {
    what = title(signals_, e.num("gpio"), revision_) + " " + pwm_words(e);
  } else if (e.ev == "i2c") {
    what = i2c_words(e);
  } else if (e.ev == "modem") {
    what = modem_words(e);
  } else {
    what = e.ev;
  }
  say(t, what);
}

void Story::finish() {
  if (unanswered_us_ >= 0) say(unanswered_us_, unanswered_ + "  (no answer)");
  unanswered_us_ = -1;
  if (options_.end_us >= 0) say(options_.end_us, "program ended");
}

}  // namespace timing
