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

#include "bring_up_parts.h"
#include "trace.h"
#include "uart_peer.h"

namespace hwsim {

namespace {

void fail(const char* what) {
  std::perror(what);
  std::exit(2);
}

// What the program's side of the line holds for certain: its terminal's
// read buffer. Past that the pty may still take bytes, or not.
constexpr int SURELY_TAKEN = 4096;

class MasterLink : public UartLink {
 public:
  MasterLink(int master, int slave) : master_(master), slave_(slave) {}

  // A line never holds its sender back: what the program's input cannot take
  // is lost, as in an overrun, and the trace says how much. Peers may send
  // from any thread; each send stays in order with its trace line.
  //
  // Bytes the program's input surely takes are logged before they go, so
  // that a program that ends as soon as it has them still leaves them in the
  // trace. Others are logged once it is known how many went.
  void send(const uint8_t* data, size_t n) override {
    if (n == 0) return;
    std::lock_guard<std::mutex> guard(lock_);
    int waiting = 0;
    bool fits = ioctl(slave_, FIONREAD, &waiting) == 0 && n <= static_cast<size_t>(SURELY_TAKEN - waiting);
    if (fits) sent_event(data, n).emit();
    size_t done = 0;
    while (done < n) {
      ssize_t sent = ::write(master_, data + done, n - done);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) break;
      done += static_cast<size_t>(sent);
    }
    if (fits) return;
    Event event = sent_event(data, done);
    if (done < n) event.num("dropped", static_cast<long long>(n - done));
    event.emit();
  }

 private:
  static Event sent_event(const uint8_t* data, size_t n) {
    Event event("uart_tx");
    event.bytes("data", data, n).text("text", data, n);
    return event;
  }

  int master_;
  int slave_;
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

UartLink* link_of_board = nullptr;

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
    Event("uart_rx").bytes("data", buf, static_cast<size_t>(got)).text("text", buf, static_cast<size_t>(got)).emit();
    peer->received(buf, static_cast<size_t>(got));
  }
}

}  // namespace

std::string configure_uart(const std::string& tty, const std::string& peer,
                           const std::string& modem_state) {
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
  cfmakeraw(&raw);
  if (tcsetattr(slave, TCSANOW, &raw) != 0) fail("hwbridge-sim: cannot set up the UART's pty");

  // Never destroyed: the peer may still run while the process exits.
  auto* link = new MasterLink(master, slave);
  link_of_board = link;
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

UartLink* board_uart_link() { return link_of_board; }

}  // namespace hwsim
