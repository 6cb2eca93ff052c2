// The waveform: a VCD file (IEEE 1364, 1 ns timescale) of the header's GPIO
// lines, named by board pin and role (pin2_bcm18, pin13_bcm11_sclk; lines
// without a board pin gpio2_sda1 and so on), and the buses' lanes as a logic
// analyser shows them.
#ifndef HWSIM_VCD_H
#define HWSIM_VCD_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace hwsim {

enum class Lane : unsigned { SPI_SCLK, SPI_MOSI, SPI_MISO, SPI_CE0, SPI_CE1, I2C_SCL, I2C_SDA, UART_TXD, UART_RXD };
constexpr unsigned LANES = 9;

// The buses, each drawn one transfer after the other.
enum class Bus : unsigned { SPI, I2C, TXD, RXD };
constexpr unsigned BUSES = 4;

class VcdFile {
 public:
  // A lane's level, `t_ns` after the start of its drawing.
  struct Edge {
    uint64_t t_ns;
    Lane lane;
    int level;
  };

  // Writes the header and the levels at time 0 to `path`; with an empty path
  // there is no file. A file that cannot be written ends the process with
  // status 2. What is still ahead is written when the process exits.
  void open(const std::string& path, uint64_t levels);
  // Whether there is a file: set once, as the board comes up.
  bool on() const { return file_ != nullptr; }
  // A line's new level at `t_us`; lines the waveform does not draw are left out.
  void change(unsigned line, int level, uint64_t t_us);
  // One transfer's edges, laid out from `t_us` or from the end of the bus's
  // last transfer, whichever is later, so that transfers never overlap. The
  // edges lie ahead of the board's clock; each is written once the waveform
  // reaches its time.
  void draw(Bus bus, uint64_t t_us, const std::vector<Edge>& edges);
  // Writes everything still ahead.
  void finish();

 private:
  void write_until(uint64_t t_ns);
  void put(uint64_t t_ns, const std::string& id, int level);

  std::mutex lock_;  // the UART's peer draws from a thread of its own
  std::FILE* file_ = nullptr;
  uint64_t last_t_ = 0;
  std::map<std::string, int> written_;  // the level each signal shows
  std::multimap<uint64_t, std::pair<std::string, int>> ahead_;
  uint64_t bus_end_[BUSES] = {};
};

// The board's one waveform.
VcdFile& waveform();

}  // namespace hwsim

#endif
