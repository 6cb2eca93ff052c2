// SPDX-License-Identifier: MIT
// The waveform: a VCD file (IEEE 1364, 1 ns timescale) of the header's GPIO
// lines, named by board pin and role (pin2_bcm18, pin13_bcm11_sclk; lines
// without a board pin gpio2_sda1 and so on), and the buses' lanes as a logic
// analyser shows them.
//
// It is written as the board's clock passes: a line's change at once, the
// buses' bits (laid out at the bus rate, so often ahead of the clock) by a
// writer thread once the clock has reached them. Whatever is written goes to
// the file at once, so that a crash or _exit loses only the bits still
// ahead. A transfer waiting to be drawn is held as its bytes, never as
// edges: memory follows the bytes still ahead, not their bits; and a run of
// like transfers, each queued before the one ahead of it can end (a loop at a
// slow clock), is held as one transfer and a count.
#ifndef HWSIM_VCD_H
#define HWSIM_VCD_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hwsim {

enum class Lane : unsigned {
  SPI_SCLK,
  SPI_MOSI,
  SPI_MISO,
  SPI_CE0,
  SPI_CE1,
  I2C_SCL,
  I2C_SDA,
  UART_TXD,
  UART_RXD,
  PWM0,
  PWM1
};
constexpr unsigned LANES = 11;

// The buses, each drawn one transfer after the other; each PWM channel's
// waves, one after the other.
enum class Bus : unsigned { SPI, I2C, TXD, RXD, PWM0, PWM1 };
constexpr unsigned BUSES = 6;

// A lane's level, `t_ns` after the start of its drawing.
struct Edge {
  uint64_t t_ns;
  Lane lane;
  int level;
};

// One transfer's edges, made a piece at a time as the waveform reaches them.
class Drawing {
 public:
  virtual ~Drawing() = default;
  // Appends the next edges, never earlier than those before; false once
  // there are none left.
  virtual bool more(std::vector<Edge>& edges) = 0;
  // The time from its start to its last edge, where a transfer laid out
  // right after it starts; 0 where it is not known.
  virtual uint64_t span() const { return 0; }
  // Takes `next`, to be laid out where this one ends, as one more time of its
  // own when it draws the same edges; false leaves it to be drawn apart.
  virtual bool repeat(const Drawing& /*next*/) { return false; }
  // Makes no edge from `t_ns` after its start on, for a drawing that would
  // otherwise go on for ever (a wave); it may end its step under way first.
  virtual void end_at(uint64_t /*t_ns*/) {}
};

class VcdFile {
 public:
  // Writes the header and the levels at time 0 to `path`; with an empty path
  // there is no file. A file that cannot be opened ends the process with
  // status 2, but a FIFO that no process reads is reported once on standard
  // error and there is no file; one that stops taking what is written
  // (a closed pipe among them) is reported once and left alone from then on.
  void open(const std::string& path, uint64_t levels);
  // Whether there is a file: set once, as the board comes up.
  bool on() const { return fd_ >= 0; }
  // A line's new level at `t_us`; lines the waveform does not draw are left out.
  void change(unsigned line, int level, uint64_t t_us);
  // The GPIO lines that select SPI devices: their changes wait in SPI's
  // stream behind the bits still ahead, as the bytes between them were moved.
  void chip_selects(uint64_t lines);
  // A line's new function code at `t_us`. A bus pin in its ALT0 function
  // shows its lane from then on, any other line its GPIO level; for a pin
  // whose bus still has bits ahead, from the end of those bits.
  void function(unsigned line, unsigned fn, uint64_t t_us);
  // One transfer, laid out from `t_us` or from the end of the bus's last
  // transfer, whichever is later, so that transfers never overlap.
  void draw(Bus bus, uint64_t t_us, std::unique_ptr<Drawing> drawing);
  // The same, ending at `t_us` what the bus still draws (the wave before).
  void replace(Bus bus, uint64_t t_us, std::unique_ptr<Drawing> drawing);
  // Writes everything still ahead; what comes after is written at once.
  void finish();

 private:
  // What a bus has still to draw: transfers and pin switches, in order.
  struct Item {
    uint64_t t_ns;
    std::unique_ptr<Drawing> drawing;  // none: a switch of `line`'s source, or its GPIO level
    unsigned line;
    bool to_lane;
    int level = -1;  // 0 or 1: `line`'s GPIO level from then on
  };
  struct Stream {
    std::deque<Item> items;  // the first one under way
    bool started = false;    // the first one laid out from `start`
    uint64_t start = 0;
    std::vector<Edge> edges;  // the first one's edges made so far
    size_t next = 0;          // the first of them not written yet
    uint64_t end = 0;         // the last edge laid out
    uint64_t queued_end = 0;  // the last item's end, or an earlier time: where it cannot end before
  };

  void queue(Stream& s, Item item, uint64_t span);
  void end_all(Stream& s, uint64_t t_ns);
  bool next_time(Stream& s, uint64_t& t_ns);
  void write_until(uint64_t t_ns);
  void write_next(Stream& s, uint64_t t_ns);
  void put(uint64_t t_ns, unsigned signal, int level);
  void show_line(uint64_t t_ns, unsigned line);
  void switch_line(uint64_t t_ns, unsigned line, bool to_lane);
  void set_gpio(unsigned line, int level);
  void flush();
  void keep_writing();

  std::mutex lock_;  // the UART's peer and the writer thread draw from threads of their own
  std::condition_variable ahead_;
  int fd_ = -1;
  std::string path_;
  std::string out_;  // written, not yet in the file
  bool failed_ = false;
  bool ended_ = false;
  uint64_t last_t_ = 0;
  std::vector<int> shown_;     // by signal: GPIO lines by number, then the lanes
  uint64_t gpio_ = 0;          // every line's GPIO level
  uint64_t on_lane_ = 0;       // the bus pins that show their lane
  uint64_t chip_selects_ = 0;  // lines whose levels go in SPI's stream
  Stream streams_[BUSES];
};

// The board's one waveform.
VcdFile& waveform();

}  // namespace hwsim

#endif
