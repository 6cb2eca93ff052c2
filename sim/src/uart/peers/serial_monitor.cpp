// SPDX-License-Identifier: MIT
// The serial monitor: a peer that hands the UART to a terminal program. The
// board makes a second pty and prints its path; screen, picocom or cat on
// that device show what the program sends, as it comes, and what is typed
// there goes to the program. Both ends of the board's line stay raw, so
// every byte passes unchanged. Output that no terminal reads waits in the
// pty (a few kilobytes); past that it is lost, as on a line nobody listens to.
// When the program ends, the board waits for an attached terminal to take
// what is waiting.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "uart/uart_peer.h"

namespace hwsim {

namespace {

// Without a terminal what waits is never taken: the board gives up once it
// has stood still this long.
constexpr std::chrono::milliseconds DRAIN_PATIENCE{500};
constexpr std::chrono::milliseconds DRAIN_POLL{5};

class Monitor : public UartPeer {
 public:
  Monitor(UartLink& link, int master, int slave) : link_(link), master_(master), slave_(slave) {
    std::thread([this] { relay_typing(); }).detach();
  }

  // The pty's buffer goes with the board: what the terminal has not read
  // when the program ends would be lost. Read through the board's own slave
  // descriptor, poll flushes what is still on its way and reports whether
  // anything waits.
  void ending() override {
    int waiting = -1;
    auto since = std::chrono::steady_clock::now();
    for (;;) {
      pollfd entry{slave_, POLLIN, 0};
      if (poll(&entry, 1, 0) == 0) return;
      int now_waiting = 0;
      if (ioctl(slave_, FIONREAD, &now_waiting) != 0) return;
      auto now = std::chrono::steady_clock::now();
      if (now_waiting != waiting) {
        waiting = now_waiting;
        since = now;
      } else if (now - since >= DRAIN_PATIENCE) {
        return;
      }
      std::this_thread::sleep_for(DRAIN_POLL);
    }
  }

  void received(const uint8_t* data, size_t n) override {
    while (n > 0) {
      ssize_t sent = ::write(master_, data, n);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) return;
      data += sent;
      n -= static_cast<size_t>(sent);
    }
  }

 private:
  void relay_typing() {
    uint8_t buf[4096];
    pollfd entry = {master_, POLLIN, 0};
    for (;;) {
      ssize_t got = ::read(master_, buf, sizeof buf);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        poll(&entry, 1, -1);
        continue;
      }
      if (got <= 0) return;
      link_.send(buf, static_cast<size_t>(got));
    }
  }

  UartLink& link_;
  int master_;
  int slave_;
};

std::string& device() {
  static std::string* path = new std::string;
  return *path;
}

}  // namespace

std::unique_ptr<UartPeer> make_monitor_peer(UartLink& link) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("hwbridge-sim: cannot make the serial monitor's pty");
    std::exit(2);
  }
  device() = ptsname(master);
  // Held for good, raw, as the UART's own pty: a terminal program may come
  // and go without a hang-up, and nothing it is sent echoes back.
  int slave = open(device().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  struct termios raw {};
  if (slave < 0 || tcgetattr(slave, &raw) != 0) {
    std::perror("hwbridge-sim: cannot open the serial monitor's pty");
    std::exit(2);
  }
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  std::fprintf(stderr, "hwbridge-sim: serial monitor on %s\n", device().c_str());
  return std::make_unique<Monitor>(link, master, slave);
}

const char* serial_monitor_device() { return device().c_str(); }

}  // namespace hwsim
