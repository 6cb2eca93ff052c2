#include "records/vcd.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "board_header.h"
#include "hwsim/header_pins.h"

namespace hwsim {

namespace {

// Lines drawn in the waveform: those of the header, the I2C, SPI and UART
// pins among them.
constexpr unsigned VCD_LINES[] = {2, 3, 4, 7, 8, 9, 10, 11, 14, 15, 17, 18, 21, 22, 23, 24, 25, 27};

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
};
// By Lane. Chip selects idle high (active low, as after reset).
constexpr LaneSignal LANE_SIGNALS[LANES] = {{"spi0", "spi_sclk", 0}, {"spi0", "spi_mosi", 0}, {"spi0", "spi_miso", 0},
                                            {"spi0", "spi_ce0", 1},  {"spi0", "spi_ce1", 1},  {"bsc1", "i2c_scl", 1},
                                            {"bsc1", "i2c_sda", 1},  {"uart", "uart_txd", 1}, {"uart", "uart_rxd", 1}};

std::string line_id(unsigned line) { return "g" + std::to_string(line); }
std::string lane_id(Lane lane) { return "b" + std::to_string(static_cast<unsigned>(lane)); }

}  // namespace

VcdFile& waveform() {
  static VcdFile* file = new VcdFile;  // never destroyed: the UART's peer may draw at exit
  return *file;
}

void VcdFile::open(const std::string& path, uint64_t levels) {
  if (path.empty()) return;
  std::lock_guard<std::mutex> guard(lock_);
  file_ = std::fopen(path.c_str(), "w");
  if (file_ == nullptr) {
    std::fprintf(stderr, "hwbridge-sim: HWBRIDGE_SIM_VCD: cannot write '%s': %s\n", path.c_str(), std::strerror(errno));
    std::exit(2);
  }
  std::fputs("$version hwbridge virtual board $end\n$timescale 1ns $end\n$scope module gpio $end\n", file_);
  for (unsigned line : VCD_LINES) {
    std::fprintf(file_, "$var wire 1 %s %s $end\n", line_id(line).c_str(), line_name(line).c_str());
  }
  std::fputs("$upscope $end\n", file_);
  const char* scope = "";
  for (unsigned l = 0; l < LANES; ++l) {
    if (std::strcmp(scope, LANE_SIGNALS[l].scope) != 0) {
      if (*scope != '\0') std::fputs("$upscope $end\n", file_);
      scope = LANE_SIGNALS[l].scope;
      std::fprintf(file_, "$scope module %s $end\n", scope);
    }
    std::fprintf(file_, "$var wire 1 %s %s $end\n", lane_id(static_cast<Lane>(l)).c_str(), LANE_SIGNALS[l].name);
  }
  std::fputs("$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n", file_);
  for (unsigned line : VCD_LINES) {
    int level = static_cast<int>((levels >> line) & 1);
    written_[line_id(line)] = level;
    std::fprintf(file_, "%d%s\n", level, line_id(line).c_str());
  }
  for (unsigned l = 0; l < LANES; ++l) {
    std::string id = lane_id(static_cast<Lane>(l));
    written_[id] = LANE_SIGNALS[l].idle;
    std::fprintf(file_, "%d%s\n", LANE_SIGNALS[l].idle, id.c_str());
  }
  std::fputs("$end\n", file_);
  std::fflush(file_);
  std::atexit([] { waveform().finish(); });
}

void VcdFile::change(unsigned line, int level, uint64_t t_us) {
  std::lock_guard<std::mutex> guard(lock_);
  if (file_ == nullptr || written_.count(line_id(line)) == 0) return;
  uint64_t t = t_us * 1000;
  write_until(t);
  put(t, line_id(line), level);
  std::fflush(file_);
}

void VcdFile::draw(Bus bus, uint64_t t_us, const std::vector<Edge>& edges) {
  std::lock_guard<std::mutex> guard(lock_);
  if (file_ == nullptr) return;
  uint64_t& end = bus_end_[static_cast<unsigned>(bus)];
  uint64_t start = std::max({t_us * 1000, end, last_t_});
  for (const Edge& e : edges) {
    ahead_.emplace(start + e.t_ns, std::make_pair(lane_id(e.lane), e.level));
    end = std::max(end, start + e.t_ns);
  }
  write_until(t_us * 1000);
  std::fflush(file_);
}

void VcdFile::finish() {
  std::lock_guard<std::mutex> guard(lock_);
  if (file_ == nullptr) return;
  write_until(UINT64_MAX);
  std::fflush(file_);
}

void VcdFile::write_until(uint64_t t_ns) {
  while (!ahead_.empty() && ahead_.begin()->first <= t_ns) {
    auto first = ahead_.begin();
    put(first->first, first->second.first, first->second.second);
    ahead_.erase(first);
  }
}

// Times never go back: a change stamped before what is already written
// shows at that time.
void VcdFile::put(uint64_t t_ns, const std::string& id, int level) {
  int& shown = written_[id];
  if (shown == level) return;
  shown = level;
  t_ns = std::max(t_ns, last_t_);
  if (t_ns != last_t_) std::fprintf(file_, "#%llu\n", static_cast<unsigned long long>(t_ns));
  last_t_ = t_ns;
  std::fprintf(file_, "%d%s\n", level, id.c_str());
}

}  // namespace hwsim
