#include "records/bus_lanes.h"

namespace hwsim {

namespace {

using Edges = std::vector<VcdFile::Edge>;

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

}  // namespace

// CPHA 0: each bit is on the line half a clock before the leading edge, which
// samples it. CPHA 1: the leading edge shifts the bit out, the trailing edge
// samples it.
void draw_spi(uint64_t t_us, const SpiPeriod& p) {
  if (!waveform().on()) return;
  uint64_t h = spi_half_ns(p.cdiv);
  int idle = (p.mode >> 1) & 1;
  bool cpha = (p.mode & 1) != 0;
  int active = p.cs_high ? 1 : 0;
  Lane ce = p.cs == 0 ? Lane::SPI_CE0 : Lane::SPI_CE1;
  bool ce_drawn = p.cs < 2;  // CE2 is on no header pin; 3 selects nothing
  Edges edges = {{0, Lane::SPI_SCLK, idle}};
  if (ce_drawn) edges.push_back({h, ce, active});
  uint64_t t = 2 * h;
  for (size_t i = 0; i < p.out.size(); ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      int mosi = (p.out[i] >> bit) & 1, miso = (p.in[i] >> bit) & 1;
      if (cpha) edges.push_back({t, Lane::SPI_SCLK, !idle});
      edges.push_back({t, Lane::SPI_MOSI, mosi});
      edges.push_back({t, Lane::SPI_MISO, miso});
      if (!cpha) edges.push_back({t + h, Lane::SPI_SCLK, !idle});
      edges.push_back({t + (cpha ? h : 2 * h), Lane::SPI_SCLK, idle});
      t += 2 * h;
    }
  }
  if (ce_drawn) edges.push_back({t + h, ce, !active});
  waveform().draw(Bus::SPI, t_us, edges);
}

void draw_spi_idle(uint64_t t_us, int cpol, bool ce0_high, bool ce1_high) {
  if (!waveform().on()) return;
  waveform().draw(
      Bus::SPI, t_us,
      {{0, Lane::SPI_SCLK, cpol}, {0, Lane::SPI_CE0, ce0_high ? 0 : 1}, {0, Lane::SPI_CE1, ce1_high ? 0 : 1}});
}

// A start (or repeated start): SDA falls while SCL is high. Each bit is put
// on SDA while SCL is low and read while it is high.
void draw_i2c(uint64_t t_us, const I2cTransaction& x) {
  if (!waveform().on()) return;
  uint64_t h = i2c_half_ns(x.div), q = h / 2;
  Edges edges = {{0, Lane::I2C_SDA, 1}, {h, Lane::I2C_SCL, 1}, {2 * h, Lane::I2C_SDA, 0}, {3 * h, Lane::I2C_SCL, 0}};
  uint64_t t = 3 * h;
  auto bit = [&](int level) {
    edges.push_back({t + q, Lane::I2C_SDA, level});
    edges.push_back({t + h, Lane::I2C_SCL, 1});
    edges.push_back({t + 2 * h, Lane::I2C_SCL, 0});
    t += 2 * h;
  };
  auto byte = [&](unsigned value, int ack) {
    for (int b = 7; b >= 0; --b) bit((value >> b) & 1);
    bit(ack);
  };
  byte(x.addr << 1 | (x.read ? 1 : 0), x.acked ? 0 : 1);
  for (size_t i = 0; i < x.data.size(); ++i) {
    // The master acknowledges each byte it reads but the last.
    bool last = i + 1 == x.data.size();
    byte(x.data[i], x.read && last ? 1 : 0);
  }
  if (x.stop) {
    edges.push_back({t + q, Lane::I2C_SDA, 0});
    edges.push_back({t + h, Lane::I2C_SCL, 1});
    edges.push_back({t + 2 * h, Lane::I2C_SDA, 1});
  }
  waveform().draw(Bus::I2C, t_us, edges);
}

// Start bit, data bits least significant first, parity, stop bits.
void draw_uart(Bus lane, uint64_t t_us, const termios& line, const uint8_t* data, size_t n) {
  Lane signal = lane == Bus::TXD ? Lane::UART_TXD : Lane::UART_RXD;
  uint64_t bit_ns = NS / baud_of(cfgetospeed(&line));
  static constexpr unsigned SIZES[] = {5, 6, 7, 8};
  unsigned bits = SIZES[(line.c_cflag & CSIZE) == CS5   ? 0
                        : (line.c_cflag & CSIZE) == CS6 ? 1
                        : (line.c_cflag & CSIZE) == CS7 ? 2
                                                        : 3];
  bool parity = (line.c_cflag & PARENB) != 0, odd = (line.c_cflag & PARODD) != 0;
  unsigned stops = (line.c_cflag & CSTOPB) != 0 ? 2 : 1;
  Edges edges;
  uint64_t t = 0;
  for (size_t i = 0; i < n; ++i) {
    auto put = [&](int level) {
      edges.push_back({t, signal, level});
      t += bit_ns;
    };
    put(0);
    int ones = 0;
    for (unsigned b = 0; b < bits; ++b) {
      int level = (data[i] >> b) & 1;
      ones += level;
      put(level);
    }
    if (parity) put((ones % 2 == 1) != odd ? 1 : 0);
    for (unsigned s = 0; s < stops; ++s) put(1);
  }
  edges.push_back({t, signal, 1});  // the last stop bit's end: where the next byte may start
  waveform().draw(lane, t_us, edges);
}

}  // namespace hwsim
