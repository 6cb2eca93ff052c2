// The waveform of the GPIO lines: a VCD file (IEEE 1364, 1 us timescale).
#ifndef HWSIM_VCD_H
#define HWSIM_VCD_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace hwsim {

class VcdFile {
 public:
  // Writes the header and the lines' levels at time 0 to `path`; with an
  // empty path there is no file. A file that cannot be written ends the
  // process with status 2.
  void open(const std::string& path, uint64_t levels);
  // A line's new level at `t_us`; lines the waveform does not draw are left out.
  void change(unsigned line, int level, uint64_t t_us);

 private:
  std::FILE* file_ = nullptr;
  uint64_t last_t_ = 0;
};

}  // namespace hwsim

#endif
