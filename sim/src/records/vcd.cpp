// SPDX-License-Identifier: MIT
#include "records/vcd.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "board_clock.h"
#include "board_header.h"
#include "bring_up_parts.h"
#include "hwsim/header_pins.h"
#include "records/record_file.h"

namespace hwsim {

namespace {

// Lines drawn in the waveform: those of the header, the I2C, SPI and UART
// pins among them.
constexpr unsigned VCD_LINES[] = {2, 3, 4, 7, 8, 9, 10, 11, 14, 15, 17, 18, 21, 22, 23, 24, 25, 27};
constexpr unsigned LINES = 54;  // signals 0 to 53 are the GPIO lines, the lanes follow

constexpr unsigned FSEL_ALT0 = 4;
constexpr unsigned FSEL_ALT5 = 2;

// The writer thread wakes this often while bits lie ahead, and leaves the
// last stretch to the calls that stamp it, so that a change stamped a moment
// ago is not written after bits that came later.
constexpr std::chrono::milliseconds WRITER_PERIOD{10};
constexpr uint64_t WRITER_LAG_US = 10000;

constexpr size_t OUT_CHUNK = 64 * 1024;

const char* role(unsigned line) {
  switch (line) {
    case 2: return "_sda1";
    case 3: return "_scl1";
    case 7: return "_ce1";
    case 8: return "_ce0";
    case 9: return "_miso";
    case 10: return "_mosi";
    case 11: return "_sclk";
    case 14: return "_txd";
    case 15: return "_rxd";
    default: return "";
  }
}

std::string line_name(unsigned line) {
  for (int pin = 0; pin < HEADER_PINS; ++pin) {
    if (header_line(pin) == static_cast<int>(line)) {
      return "pin" + std::to_string(pin) + "_bcm" + std::to_string(line) + role(line);
    }
  }
  return "gpio" + std::to_string(line) + role(line);
}

struct LaneSignal {
  const char* scope;
  const char* name;
  int idle;
  Bus bus;
  unsigned line;      // the header pin that carries it
  unsigned function;  // while in this function
};
// By Lane. Chip selects idle high (active low, as after reset). Of the PWM
// channels' lines (BCM 12, 13 in ALT0, 18, 19 in ALT5) the header has 18.
constexpr LaneSignal LANE_SIGNALS[LANES] = {
    {"spi0", "spi_sclk", 0, Bus::SPI, 11, FSEL_ALT0}, {"spi0", "spi_mosi", 0, Bus::SPI, 10, FSEL_ALT0},
    {"spi0", "spi_miso", 0, Bus::SPI, 9, FSEL_ALT0},  {"spi0", "spi_ce0", 1, Bus::SPI, 8, FSEL_ALT0},
    {"spi0", "spi_ce1", 1, Bus::SPI, 7, FSEL_ALT0},   {"bsc1", "i2c_scl", 1, Bus::I2C, 3, FSEL_ALT0},
    {"bsc1", "i2c_sda", 1, Bus::I2C, 2, FSEL_ALT0},   {"uart", "uart_txd", 1, Bus::TXD, 14, FSEL_ALT0},
    {"uart", "uart_rxd", 1, Bus::RXD, 15, FSEL_ALT0}, {"pwm", "pwm0", 0, Bus::PWM0, 18, FSEL_ALT5},
    {"pwm", "pwm1", 0, Bus::PWM1, 19, FSEL_ALT5}};

unsigned lane_signal(Lane lane) { return LINES + static_cast<unsigned>(lane); }

bool drawn(unsigned line) { return std::find(std::begin(VCD_LINES), std::end(VCD_LINES), line) != std::end(VCD_LINES); }

// The lane a drawn bus pin carries; LANES for any other line.
unsigned lane_of_line(unsigned line) {
  if (!drawn(line)) return LANES;
  for (unsigned l = 0; l < LANES; ++l) {
    if (LANE_SIGNALS[l].line == line) return l;
  }
  return LANES;
}

std::string signal_id(unsigned signal) {
  return signal < LINES ? "g" + std::to_string(signal) : "b" + std::to_string(signal - LINES);
}

}  // namespace

VcdFile& waveform() {
  static VcdFile* file = new VcdFile;  // never destroyed: the UART's peer may draw at exit
  return *file;
}

void VcdFile::open(const std::string& path, uint64_t levels) {
  if (path.empty()) return;
  int fd = open_record("HWBRIDGE_SIM_VCD", path, 0);
  if (fd < 0) return;
  std::lock_guard<std::mutex> guard(lock_);
  fd_ = fd;
  path_ = path;
  gpio_ = levels;
  shown_.assign(LINES + LANES, -1);
  out_ = "$version hwbridge virtual board $end\n$timescale 1ns $end\n$scope module gpio $end\n";
  for (unsigned line : VCD_LINES) out_ += "$var wire 1 " + signal_id(line) + " " + line_name(line) + " $end\n";
  out_ += "$upscope $end\n";
  const char* scope = "";
  for (unsigned l = 0; l < LANES; ++l) {
    if (std::strcmp(scope, LANE_SIGNALS[l].scope) != 0) {
      if (*scope != '\0') out_ += "$upscope $end\n";
      scope = LANE_SIGNALS[l].scope;
      out_ += std::string("$scope module ") + scope + " $end\n";
    }
    out_ += "$var wire 1 " + signal_id(LINES + l) + " " + LANE_SIGNALS[l].name + " $end\n";
  }
  out_ += "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n";
  for (unsigned line : VCD_LINES) {
    shown_[line] = static_cast<int>((levels >> line) & 1);
    out_ += std::to_string(shown_[line]) + signal_id(line) + "\n";
  }
  for (unsigned l = 0; l < LANES; ++l) {
    shown_[LINES + l] = LANE_SIGNALS[l].idle;
    out_ += std::to_string(LANE_SIGNALS[l].idle) + signal_id(LINES + l) + "\n";
  }
  out_ += "$end\n";
  flush();
  std::thread([this] { keep_writing(); }).detach();
}

void VcdFile::change(unsigned line, int level, uint64_t t_us) {
  std::lock_guard<std::mutex> guard(lock_);
  if (fd_ < 0 || failed_ || !drawn(line)) return;
  uint64_t t = t_us * 1000;
  if (((chip_selects_ >> line) & 1) != 0) {
    queue(streams_[static_cast<unsigned>(Bus::SPI)], Item{t, nullptr, line, false, level != 0 ? 1 : 0}, 0);
    write_until(ended_ ? UINT64_MAX : t);
    flush();
    ahead_.notify_one();
    return;
  }
  write_until(t);
  set_gpio(line, level);
  show_line(t, line);
  flush();
}

void VcdFile::chip_selects(uint64_t lines) {
  std::lock_guard<std::mutex> guard(lock_);
  chip_selects_ = lines;
}

void VcdFile::set_gpio(unsigned line, int level) {
  gpio_ = level != 0 ? gpio_ | uint64_t{1} << line : gpio_ & ~(uint64_t{1} << line);
}

// The switch waits in the bus's stream behind what the bus has still to
// draw: bytes moved while the pin carried the bus show on it to their end.
// A PWM wave lies no further ahead than its period and goes on until the
// next: a pin takes it, or leaves it, at once.
void VcdFile::function(unsigned line, unsigned fn, uint64_t t_us) {
  unsigned lane = lane_of_line(line);
  if (lane == LANES) return;
  std::lock_guard<std::mutex> guard(lock_);
  if (fd_ < 0 || failed_) return;
  uint64_t t = t_us * 1000;
  bool to_lane = fn == LANE_SIGNALS[lane].function;
  Bus bus = LANE_SIGNALS[lane].bus;
  if (bus == Bus::PWM0 || bus == Bus::PWM1) {
    write_until(t);
    switch_line(t, line, to_lane);
  } else {
    queue(streams_[static_cast<unsigned>(bus)], Item{t, nullptr, line, to_lane}, 0);
  }
  write_until(ended_ ? UINT64_MAX : t);
  flush();
  ahead_.notify_one();
}

void VcdFile::draw(Bus bus, uint64_t t_us, std::unique_ptr<Drawing> drawing) {
  std::lock_guard<std::mutex> guard(lock_);
  if (fd_ < 0 || failed_) return;
  uint64_t t = t_us * 1000;
  Stream& s = streams_[static_cast<unsigned>(bus)];
  uint64_t span = drawing->span();
  // Laid out where the last one ends, a like transfer is that one once more.
  Item* last = s.items.empty() ? nullptr : &s.items.back();
  if (last != nullptr && last->drawing != nullptr && t <= s.queued_end && last->drawing->repeat(*drawing)) {
    s.queued_end += span;
  } else {
    queue(s, Item{t, std::move(drawing), 0, false}, span);
  }
  write_until(ended_ ? UINT64_MAX : t);
  flush();
  ahead_.notify_one();
}

void VcdFile::replace(Bus bus, uint64_t t_us, std::unique_ptr<Drawing> drawing) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    end_all(streams_[static_cast<unsigned>(bus)], t_us * 1000);
  }
  draw(bus, t_us, std::move(drawing));
}

// The drawing under way ends at `t_ns`, those not begun at once.
void VcdFile::end_all(Stream& s, uint64_t t_ns) {
  for (size_t i = 0; i < s.items.size(); ++i) {
    if (s.items[i].drawing == nullptr) continue;
    bool under_way = i == 0 && s.started;
    s.items[i].drawing->end_at(under_way && t_ns > s.start ? t_ns - s.start : 0);
  }
}

// An item starts at its own time or later, after the items ahead of it.
void VcdFile::queue(Stream& s, Item item, uint64_t span) {
  s.queued_end = std::max(item.t_ns, s.items.empty() ? s.end : s.queued_end) + span;
  s.items.push_back(std::move(item));
}

void VcdFile::finish() {
  std::lock_guard<std::mutex> guard(lock_);
  if (fd_ < 0) return;
  for (Bus wave : {Bus::PWM0, Bus::PWM1}) end_all(streams_[static_cast<unsigned>(wave)], now_us() * 1000);
  write_until(UINT64_MAX);
  ended_ = true;
  flush();
  ahead_.notify_one();
}

void finish_waveform() { waveform().finish(); }

void VcdFile::keep_writing() {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    ahead_.wait(guard, [this] {
      return ended_ ||
             std::any_of(std::begin(streams_), std::end(streams_), [](const Stream& s) { return !s.items.empty(); });
    });
    if (ended_) return;
    guard.unlock();
    std::this_thread::sleep_for(WRITER_PERIOD);
    guard.lock();
    uint64_t now = now_us();
    if (now > WRITER_LAG_US) write_until((now - WRITER_LAG_US) * 1000);
    flush();
  }
}

// The time of the stream's next edge or switch, laying out and making edges
// as far as needed. A transfer starts at its own time, after the bus's last
// edge and never before what is already written.
bool VcdFile::next_time(Stream& s, uint64_t& t_ns) {
  while (!s.items.empty()) {
    Item& item = s.items.front();
    if (!s.started) {
      s.start = std::max({item.t_ns, s.end, last_t_});
      s.started = true;
      s.edges.clear();
      s.next = 0;
    }
    if (item.drawing == nullptr) {
      t_ns = s.start;
      return true;
    }
    if (s.next < s.edges.size()) {
      t_ns = s.start + s.edges[s.next].t_ns;
      return true;
    }
    s.edges.clear();
    s.next = 0;
    if (item.drawing->more(s.edges)) {
      for (const Edge& e : s.edges) s.end = std::max(s.end, s.start + e.t_ns);
    } else {
      s.items.pop_front();
      s.started = false;
    }
  }
  return false;
}

// The streams' edges up to `t_ns`, merged in time order. A file that failed
// takes nothing more: what was still ahead is let go.
void VcdFile::write_until(uint64_t t_ns) {
  for (;;) {
    if (failed_) {
      for (Stream& s : streams_) s = Stream{};
      return;
    }
    Stream* first = nullptr;
    uint64_t first_t = 0;
    for (Stream& s : streams_) {
      uint64_t t = 0;
      if (next_time(s, t) && t <= t_ns && (first == nullptr || t < first_t)) {
        first = &s;
        first_t = t;
      }
    }
    if (first == nullptr) return;
    write_next(*first, first_t);
  }
}

void VcdFile::write_next(Stream& s, uint64_t t_ns) {
  Item& item = s.items.front();
  if (item.drawing != nullptr) {
    const Edge& e = s.edges[s.next++];
    put(t_ns, lane_signal(e.lane), e.level);
    return;
  }
  s.end = std::max(s.end, t_ns);
  if (item.level >= 0) {
    set_gpio(item.line, item.level);
    show_line(t_ns, item.line);
  } else {
    switch_line(t_ns, item.line, item.to_lane);
  }
  s.items.pop_front();
  s.started = false;
}

void VcdFile::switch_line(uint64_t t_ns, unsigned line, bool to_lane) {
  uint64_t bit = uint64_t{1} << line;
  on_lane_ = to_lane ? on_lane_ | bit : on_lane_ & ~bit;
  show_line(t_ns, line);
}

// A bus pin shows its lane while it carries the bus, every other line its
// GPIO level.
void VcdFile::show_line(uint64_t t_ns, unsigned line) {
  unsigned lane = lane_of_line(line);
  bool on_lane = lane != LANES && ((on_lane_ >> line) & 1) != 0;
  put(t_ns, line, on_lane ? shown_[LINES + lane] : static_cast<int>((gpio_ >> line) & 1));
}

// Times never go back: a change stamped before what is already written
// shows at that time.
void VcdFile::put(uint64_t t_ns, unsigned signal, int level) {
  if (shown_[signal] == level) return;
  shown_[signal] = level;
  t_ns = std::max(t_ns, last_t_);
  if (t_ns != last_t_) out_ += "#" + std::to_string(t_ns) + "\n";
  last_t_ = t_ns;
  out_ += (level != 0 ? "1" : "0") + signal_id(signal) + "\n";
  if (signal >= LINES && ((on_lane_ >> LANE_SIGNALS[signal - LINES].line) & 1) != 0) {
    put(t_ns, LANE_SIGNALS[signal - LINES].line, level);
  }
  if (out_.size() >= OUT_CHUNK) flush();
}

void VcdFile::flush() {
  if (fd_ >= 0 && !failed_ && !out_.empty()) failed_ = !write_record(fd_, out_, "HWBRIDGE_SIM_VCD", path_);
  out_.clear();
}

}  // namespace hwsim
