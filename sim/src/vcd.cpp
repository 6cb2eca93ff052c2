/*
 * Writes a VCD text file step by step: open() emits the declarations and starting levels, then
 * change() appends to the same stream. Until open() has been given a path, change() does nothing.
 * Times are written as passed, so calls must come in time order.
 */
#include "vcd.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace hwsim {

namespace {

// Lines drawn in the waveform: those of the header, the I2C and SPI pins among them.
constexpr unsigned VCD_LINES[] = {2, 3, 4, 7, 8, 9, 10, 11, 17, 18, 21, 22, 23, 24, 25, 27};

}  // namespace

void VcdFile::open(const std::string& path, uint64_t levels) {
  if (path.empty()) return;
  file_ = std::fopen(path.c_str(), "w");
  if (file_ == nullptr) {
    std::fprintf(stderr, "hwbridge-sim: HWBRIDGE_SIM_VCD: cannot write '%s': %s\n", path.c_str(),
                 std::strerror(errno));
    std::exit(2);
  }
  std::fputs("$version hwbridge virtual board $end\n$timescale 1us $end\n$scope module gpio $end\n", file_);
  for (unsigned line : VCD_LINES) {
    std::fprintf(file_, "$var wire 1 g%u gpio%u $end\n", line, line);
  }
  std::fputs("$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n", file_);
  for (unsigned line : VCD_LINES) {
    // Bit n of `levels` is line n: 0x20000 gives 1g17 and 0 for the others.
    std::fprintf(file_, "%dg%u\n", static_cast<int>((levels >> line) & 1), line);
  }
  std::fputs("$end\n", file_);
  std::fflush(file_);
}

void VcdFile::change(unsigned line, int level, uint64_t t_us) {
  if (file_ == nullptr) return;
  bool drawn = false;
  for (unsigned l : VCD_LINES) drawn = drawn || l == line;
  if (!drawn) return;
  // The header wrote #0 and last_t_ starts at 0, so changes at 0 need no stamp; later changes in
  // the same microsecond share one.
  if (t_us != last_t_) std::fprintf(file_, "#%llu\n", static_cast<unsigned long long>(t_us));
  last_t_ = t_us;
  std::fprintf(file_, "%dg%u\n", level, line);
  std::fflush(file_);
}

}  // namespace hwsim
