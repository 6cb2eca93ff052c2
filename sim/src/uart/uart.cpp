// SPDX-License-Identifier: MIT
// The virtual board's UART: a pty pair whose slave the program opens. A
// built-in peer runs on the master in a thread of its own and logs what
// crosses the line: uart_rx for bytes the program sent, uart_tx for bytes the
// peer sent back. As a kernel drains a UART when its port closes, the board
// drains the line into the peer when the program closes the port or ends.
//
// Once the program has ended, the reaper (reaper.h) holds the master: it
// logs what the program wrote and nobody read, and what a child forked
// from the program (without exec) goes on sending, so the child's writes
// never wait on a full pty.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>

#include "board_clock.h"
#include "bring_up_parts.h"
#include "hwsim/virtual_board.h"
#include "reaper.h"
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

// Bytes the program sent, as the trace has them.
void log_sent(uint64_t t, const uint8_t* data, size_t n) {
  Event("uart_rx", t).bytes("data", data, n).text("text", data, n).emit();
}

// The program's side of the line, as the peer hears it: each read from the
// master is logged, drawn and handed to the peer with `reading` held, so
// that a drain that takes the lock finds every byte before it passed on.
struct Hearing {
  int master;
  UartPeer* peer;
  std::mutex reading;

  // One read's worth of what the program sent: its size, 0 when nothing is
  // waiting or the pty broke.
  // The bytes are read into the page the reaper shares, marked as not yet
  // logged until the trace has them: a program that ends in between (a
  // signal, an exec) leaves them for the reaper to log.
  size_t hear_some() {
    UartInFlight* held = uart_in_flight();
    uint8_t own[UART_IN_FLIGHT_MAX];
    uint8_t* buf = held != nullptr ? held->data : own;
    ssize_t got;
    do {
      got = ::read(master, buf, UART_IN_FLIGHT_MAX);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return 0;
    if (held != nullptr) held->size.store(static_cast<uint32_t>(got), std::memory_order_release);
    uint64_t t = now_us();
    log_sent(t, buf, static_cast<size_t>(got));
    if (held != nullptr) held->size.store(0, std::memory_order_release);
    draw_line(Bus::TXD, t, buf, static_cast<size_t>(got));
    peer->received(buf, static_cast<size_t>(got));
    return static_cast<size_t>(got);
  }
};

constexpr size_t DRAIN_MAX = 1 << 20;

// The board's own line, for the peers, the stimulus' bytes and the drain.
// Never destroyed: the peer may still run while the process exits.
MasterLink* board_link = nullptr;
Hearing* hearing = nullptr;

// The master is non-blocking (so that sends never wait): the peer sleeps in
// poll until the program sends something. Only a broken pty ends it: the
// board holds the slave open.
void run_peer(Hearing* h) {
  pollfd entry = {h->master, POLLIN, 0};
  for (;;) {
    size_t heard = 0;
    {
      std::lock_guard<std::mutex> guard(h->reading);
      heard = h->hear_some();
    }
    if (heard > 0) continue;
    if (poll(&entry, 1, -1) < 0 && errno != EINTR) return;
    if ((entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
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

  // What the program wrote and nobody read when it ends without the drain
  // (_exit, a signal, a crash, an exec) the reaper logs.
  reap_uart(master, [](const uint8_t* data, size_t n) { log_sent(now_us(), data, n); });
  auto* link = new MasterLink(master);
  board_link = link;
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
  hearing = new Hearing{master, p, {}};
  std::thread(run_peer, hearing).detach();
  return slave_path;
}

UartLink* board_uart_link() { return board_link; }

// A write to the pty returns with the bytes queued for the master, and a read
// of the master waits for what is queued: reading until nothing is left
// therefore takes everything the program wrote before the drain. That is at
// most what the pty holds (its writers wait while it is full), so a thread
// that goes on writing cannot hold the drain past DRAIN_MAX.
void drain_uart() {
  if (hearing == nullptr) return;
  {
    std::lock_guard<std::mutex> guard(hearing->reading);
    size_t drained = 0;
    while (drained < DRAIN_MAX) {
      size_t got = hearing->hear_some();
      if (got == 0) break;
      drained += got;
    }
  }
  board_link->wait_idle();
}

void end_uart() {
  drain_uart();
  if (hearing != nullptr) hearing->peer->ending();
}

}  // namespace hwsim
