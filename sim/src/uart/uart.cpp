// The virtual board's UART: a pty pair whose slave the program opens. A
// built-in peer runs on the master in a thread of its own and logs what
// crosses the line: uart_rx for bytes the program sent, uart_tx for bytes the
// peer sent back.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <thread>

#include "board_clock.h"
#include "bring_up_parts.h"
#include "records/bus_lanes.h"
#include "records/trace.h"
#include "uart/uart_peer.h"

namespace hwsim {

namespace {

void fail(const char* what) {
  std::perror(what);
  std::exit(2);
}

// The board's own slave descriptor: the line's settings, as the program made
// them, for the waveform's framing.
int board_slave = -1;

void draw_line(Bus lane, uint64_t t_us, const uint8_t* data, size_t n) {
  termios line{};
  if (n > 0 && waveform().on() && tcgetattr(board_slave, &line) == 0) draw_uart(lane, t_us, line, data, n);
}

class MasterLink : public UartLink {
 public:
  explicit MasterLink(int master) : master_(master) {}

  // A line never holds its sender back: what the program's input cannot take
  // is lost, as in an overrun, and the trace says how much. Peers may send
  // from any thread; each send stays in order with its trace line.
  void send(const uint8_t* data, size_t n) override {
    if (n == 0) return;
    std::lock_guard<std::mutex> guard(lock_);
    uint64_t t = now_us();
    size_t done = 0;
    while (done < n) {
      ssize_t sent = ::write(master_, data + done, n - done);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) break;
      done += static_cast<size_t>(sent);
    }
    Event event("uart_tx");
    event.bytes("data", data, done).text("text", data, done);
    if (done < n) event.num("dropped", static_cast<long long>(n - done));
    event.emit();
    draw_line(Bus::RXD, t, data, done);
  }

  // Returns once no send is under way.
  void wait_idle() { std::lock_guard<std::mutex> guard(lock_); }

 private:
  int master_;
  std::mutex lock_;
};

// The board's own line, for the peers and the stimulus' bytes. A send under
// way when the program exits finishes first: bytes the program already read
// are then in the trace and the waveform too.
MasterLink* board_link = nullptr;

class Loopback : public UartPeer {
 public:
  explicit Loopback(UartLink& link) : link_(link) {}
  void received(const uint8_t* data, size_t n) override { link_.send(data, n); }

 private:
  UartLink& link_;
};

class Silent : public UartPeer {
 public:
  void received(const uint8_t*, size_t) override {}
};

// The master is non-blocking (so that sends never wait): the peer sleeps in
// poll until the program sends something.
void run_peer(int master, UartPeer* peer) {
  uint8_t buf[4096];
  pollfd entry = {master, POLLIN, 0};
  for (;;) {
    ssize_t got = ::read(master, buf, sizeof buf);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
      poll(&entry, 1, -1);
      continue;
    }
    if (got <= 0) return;  // the board holds the slave open: only a broken pty ends here
    uint64_t t = now_us();
    Event("uart_rx", t).bytes("data", buf, static_cast<size_t>(got)).text("text", buf, static_cast<size_t>(got)).emit();
    draw_line(Bus::TXD, t, buf, static_cast<size_t>(got));
    peer->received(buf, static_cast<size_t>(got));
  }
}

}  // namespace

std::string configure_uart(const std::string& tty, const std::string& peer, const std::string& modem_state) {
  if (!tty.empty()) return tty;

  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) fail("hwbridge-sim: cannot make the UART's pty");
  std::string slave_path = ptsname(master);

  // The board keeps a slave descriptor of its own for good: the master then
  // never sees a hang-up between the program's end and begin, and the
  // terminal keeps its attributes. Raw from the start, so that nothing the
  // peer sends is echoed back before the program configures the line.
  int slave = open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  struct termios raw {};
  if (slave < 0 || tcgetattr(slave, &raw) != 0) fail("hwbridge-sim: cannot open the UART's pty");
  board_slave = slave;
  cfmakeraw(&raw);
  if (tcsetattr(slave, TCSANOW, &raw) != 0) fail("hwbridge-sim: cannot set up the UART's pty");

  // Never destroyed: the peer may still run while the process exits.
  auto* link = new MasterLink(master);
  board_link = link;
  std::atexit([] { board_link->wait_idle(); });
  UartPeer* p = nullptr;
  if (peer == "loopback") {
    p = new Loopback(*link);
  } else if (peer == "silent") {
    p = new Silent;
  } else if (peer == "monitor") {
    p = make_monitor_peer(*link).release();
  } else {
    p = make_modem_peer(*link, modem_state).release();
  }
  std::thread(run_peer, master, p).detach();
  return slave_path;
}

UartLink* board_uart_link() { return board_link; }

}  // namespace hwsim
