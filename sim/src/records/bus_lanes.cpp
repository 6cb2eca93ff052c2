// SPDX-License-Identifier: MIT
#include "records/bus_lanes.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace hwsim {

namespace {

using Edges = std::vector<Edge>;

constexpr uint64_t SPI_CORE_HZ = 250000000;  // SCLK = core clock / CDIV
constexpr uint64_t I2C_CORE_HZ = 150000000;  // SCL = core clock / DIV
constexpr uint64_t NS = 1000000000;

// CDIV: even, 0 is 65536.
uint64_t spi_half_ns(uint32_t cdiv) {
  uint64_t div = cdiv & 0xFFFE;
  if (div == 0) div = 65536;
  return div * NS / SPI_CORE_HZ / 2;
}

// DIV: 0 is 32768.
uint64_t i2c_half_ns(uint32_t div) {
  uint64_t d = div & 0xFFFF;
  if (d == 0) d = 32768;
  return d * NS / I2C_CORE_HZ / 2;
}

unsigned baud_of(speed_t speed) {
  struct Speed {
    speed_t code;
    unsigned baud;
  };
  static constexpr Speed SPEEDS[] = {
      {B50, 50},         {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},        {B200, 200},
      {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},     {B2400, 2400},      {B4800, 4800},
      {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},   {B115200, 115200},  {B230400, 230400},
      {B460800, 460800}, {B500000, 500000}, {B576000, 576000}, {B921600, 921600}, {B1000000, 1000000}};
  for (const Speed& s : SPEEDS) {
    if (s.code == speed) return s.baud;
  }
  return 9600;  // B0 (hang up) and the rest: the tty's default
}

// A drawing made in `count` steps, each a few edges (a byte's, or a start or
// an end), so that only the step under way is held as edges; and made again
// as often as like drawings were taken as its repeats, each from where the
// one before ends.
class Steps : public Drawing {
 public:
  explicit Steps(size_t count) : count_(count) {}
  bool more(Edges& edges) final {
    if (done_ == count_) {
      if (repeats_ == 0) return false;
      --repeats_;
      done_ = 0;
      offset_ += span();
    }
    size_t first = edges.size();
    step(done_++, edges);
    for (size_t i = first; i < edges.size(); ++i) edges[i].t_ns += offset_;
    return true;
  }
  bool repeat(const Drawing& next) final {
    if (!alike(next)) return false;
    ++repeats_;
    return true;
  }

 protected:
  // The edges of step `i`, timed from the drawing's start; step 0 starts it anew.
  virtual void step(size_t i, Edges& edges) = 0;
  // Whether `next` draws the same edges; those that say so give their exact span.
  virtual bool alike(const Drawing&) const { return false; }

 private:
  size_t count_;
  size_t done_ = 0;
  size_t repeats_ = 0;
  uint64_t offset_ = 0;  // the start of the repeat under way
};

class Fixed : public Steps {
 public:
  explicit Fixed(Edges edges) : Steps(1), edges_(std::move(edges)) {}

 private:
  void step(size_t, Edges& edges) override { edges = edges_; }
  Edges edges_;
};

// CPHA 0: each bit is on the line half a clock before the leading edge, which
// samples it. CPHA 1: the leading edge shifts the bit out, the trailing edge
// samples it.
class SpiDrawing : public Steps {
 public:
  explicit SpiDrawing(const SpiPeriod& p)
      : Steps(p.out.size() + 2),
        p_(p),
        h_(spi_half_ns(p.cdiv)),
        idle_((p.mode >> 1) & 1),
        cpha_((p.mode & 1) != 0),
        active_(p.cs_high ? 1 : 0),
        ce_(p.cs == 0 ? Lane::SPI_CE0 : Lane::SPI_CE1),
        ce_drawn_(p.cs < 2) {}  // CE2 is on no header pin; 3 selects nothing

  // The chip select's release, else the last bit's last clock edge.
  uint64_t span() const override {
    uint64_t bits_end = 2 * h_ + 16 * h_ * p_.out.size();
    if (ce_drawn_) return bits_end + h_;
    if (p_.out.empty()) return 0;
    return cpha_ ? bits_end - h_ : bits_end;
  }

 private:
  bool alike(const Drawing& next) const override {
    const auto* other = dynamic_cast<const SpiDrawing*>(&next);
    return other != nullptr && other->p_.cdiv == p_.cdiv && other->p_.mode == p_.mode && other->p_.cs == p_.cs &&
           other->p_.cs_high == p_.cs_high && other->p_.out == p_.out && other->p_.in == p_.in;
  }

  void step(size_t i, Edges& edges) override {
    if (i == 0) {
      edges.push_back({0, Lane::SPI_SCLK, idle_});
      if (ce_drawn_) edges.push_back({h_, ce_, active_});
      t_ = 2 * h_;
    } else if (i <= p_.out.size()) {
      for (int bit = 7; bit >= 0; --bit) {
        int mosi = (p_.out[i - 1] >> bit) & 1, miso = (p_.in[i - 1] >> bit) & 1;
        if (cpha_) edges.push_back({t_, Lane::SPI_SCLK, !idle_});
        edges.push_back({t_, Lane::SPI_MOSI, mosi});
        edges.push_back({t_, Lane::SPI_MISO, miso});
        if (!cpha_) edges.push_back({t_ + h_, Lane::SPI_SCLK, !idle_});
        edges.push_back({t_ + (cpha_ ? h_ : 2 * h_), Lane::SPI_SCLK, idle_});
        t_ += 2 * h_;
      }
    } else if (ce_drawn_) {
      edges.push_back({t_ + h_, ce_, !active_});
    }
  }

  SpiPeriod p_;
  uint64_t h_;
  int idle_;
  bool cpha_;
  int active_;
  Lane ce_;
  bool ce_drawn_;
  uint64_t t_ = 0;
};

// A start (or repeated start): SDA falls while SCL is high. Each bit is put
// on SDA while SCL is low and read while it is high.
class I2cDrawing : public Steps {
 public:
  explicit I2cDrawing(const I2cTransaction& x) : Steps(x.data.size() + 3), x_(x), h_(i2c_half_ns(x.div)) {}

  // The stop's SDA rise, else the last SCL fall.
  uint64_t span() const override { return 3 * h_ + 18 * h_ * (1 + x_.data.size()) + (x_.stop ? 2 * h_ : 0); }

 private:
  bool alike(const Drawing& next) const override {
    const auto* other = dynamic_cast<const I2cDrawing*>(&next);
    return other != nullptr && other->x_.div == x_.div && other->x_.addr == x_.addr && other->x_.read == x_.read &&
           other->x_.acked == x_.acked && other->x_.data == x_.data && other->x_.stop == x_.stop;
  }

  void step(size_t i, Edges& edges) override {
    uint64_t q = h_ / 2;
    auto bit = [&](int level) {
      edges.push_back({t_ + q, Lane::I2C_SDA, level});
      edges.push_back({t_ + h_, Lane::I2C_SCL, 1});
      edges.push_back({t_ + 2 * h_, Lane::I2C_SCL, 0});
      t_ += 2 * h_;
    };
    auto byte = [&](unsigned value, int ack) {
      for (int b = 7; b >= 0; --b) bit((value >> b) & 1);
      bit(ack);
    };
    if (i == 0) {
      edges = {{0, Lane::I2C_SDA, 1}, {h_, Lane::I2C_SCL, 1}, {2 * h_, Lane::I2C_SDA, 0}, {3 * h_, Lane::I2C_SCL, 0}};
      t_ = 3 * h_;
    } else if (i == 1) {
      byte(x_.addr << 1 | (x_.read ? 1 : 0), x_.acked ? 0 : 1);
    } else if (i - 2 < x_.data.size()) {
      // The master acknowledges each byte it reads but the last.
      bool last = i - 1 == x_.data.size();
      byte(x_.data[i - 2], x_.read && last ? 1 : 0);
    } else if (x_.stop) {
      edges.push_back({t_ + q, Lane::I2C_SDA, 0});
      edges.push_back({t_ + h_, Lane::I2C_SCL, 1});
      edges.push_back({t_ + 2 * h_, Lane::I2C_SDA, 1});
    }
  }

  I2cTransaction x_;
  uint64_t h_;
  uint64_t t_ = 0;
};

// Start bit, data bits least significant first, parity, stop bits.
class UartDrawing : public Steps {
 public:
  UartDrawing(Lane signal, const termios& line, const uint8_t* data, size_t n)
      : Steps(n + 1),
        signal_(signal),
        bytes_(data, data + n),
        bit_ns_(NS / baud_of(cfgetospeed(&line))),
        bits_(data_bits(line.c_cflag)),
        parity_((line.c_cflag & PARENB) != 0),
        odd_((line.c_cflag & PARODD) != 0),
        stops_((line.c_cflag & CSTOPB) != 0 ? 2 : 1) {}

 private:
  static unsigned data_bits(tcflag_t cflag) {
    switch (cflag & CSIZE) {
      case CS5: return 5;
      case CS6: return 6;
      case CS7: return 7;
      default: return 8;
    }
  }

  void step(size_t i, Edges& edges) override {
    if (i == bytes_.size()) {
      edges.push_back({t_, signal_, 1});  // the last stop bit's end: where the next byte may start
      return;
    }
    auto put = [&](int level) {
      edges.push_back({t_, signal_, level});
      t_ += bit_ns_;
    };
    put(0);
    int ones = 0;
    for (unsigned b = 0; b < bits_; ++b) {
      int level = (bytes_[i] >> b) & 1;
      ones += level;
      put(level);
    }
    if (parity_) put((ones % 2 == 1) != odd_ ? 1 : 0);
    for (unsigned s = 0; s < stops_; ++s) put(1);
  }

  Lane signal_;
  std::vector<uint8_t> bytes_;
  uint64_t bit_ns_;
  unsigned bits_;
  bool parity_, odd_;
  unsigned stops_;
  uint64_t t_ = 0;
};

// A wave, one period a step, until it is ended.
class PwmDrawing : public Drawing {
 public:
  PwmDrawing(Lane lane, uint64_t period_ns, uint64_t high_ns) : lane_(lane), period_(period_ns), high_(high_ns) {}

  bool more(Edges& edges) override {
    if (t_ >= end_) return false;
    edges.push_back({t_, lane_, 1});
    edges.push_back({t_ + high_, lane_, 0});
    t_ += period_;
    return true;
  }
  void end_at(uint64_t t_ns) override { end_ = std::min(end_, t_ns); }

 private:
  Lane lane_;
  uint64_t period_, high_;
  uint64_t t_ = 0;
  uint64_t end_ = UINT64_MAX;
};

}  // namespace

void draw_spi(uint64_t t_us, const SpiPeriod& p) {
  if (waveform().on()) waveform().draw(Bus::SPI, t_us, std::make_unique<SpiDrawing>(p));
}

void draw_spi_idle(uint64_t t_us, int cpol, bool ce0_high, bool ce1_high) {
  if (!waveform().on()) return;
  waveform().draw(
      Bus::SPI, t_us,
      std::make_unique<Fixed>(Edges{
          {0, Lane::SPI_SCLK, cpol}, {0, Lane::SPI_CE0, ce0_high ? 0 : 1}, {0, Lane::SPI_CE1, ce1_high ? 0 : 1}}));
}

void draw_i2c(uint64_t t_us, const I2cTransaction& x) {
  if (waveform().on()) waveform().draw(Bus::I2C, t_us, std::make_unique<I2cDrawing>(x));
}

void draw_pwm(unsigned channel, uint64_t t_us, uint64_t period_ns, uint64_t high_ns, int level) {
  if (!waveform().on()) return;
  Lane lane = channel == 0 ? Lane::PWM0 : Lane::PWM1;
  std::unique_ptr<Drawing> drawing;
  if (period_ns == 0) {
    drawing = std::make_unique<Fixed>(Edges{{0, lane, level}});
  } else {
    drawing = std::make_unique<PwmDrawing>(lane, period_ns, high_ns);
  }
  waveform().replace(channel == 0 ? Bus::PWM0 : Bus::PWM1, t_us, std::move(drawing));
}

void draw_uart(Bus lane, uint64_t t_us, const termios& line, const uint8_t* data, size_t n) {
  Lane signal = lane == Bus::TXD ? Lane::UART_TXD : Lane::UART_RXD;
  waveform().draw(lane, t_us, std::make_unique<UartDrawing>(signal, line, data, n));
}

}  // namespace hwsim
