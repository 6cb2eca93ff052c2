// SPDX-License-Identifier: MIT
// The serial monitor: a peer that hands the UART to a terminal program. The
// board makes a second pty and prints its path; screen, picocom or cat on
// that device show what the program sends, as it comes, and what is typed
// there goes to the program. Both ends of the board's line stay raw, so
// every byte passes unchanged. The line has flow control: a slow terminal
// holds the program's writes back, and loses nothing, also when the program
// ends. Only a terminal that takes nothing for PATIENCE, or none at all, is a
// line nobody listens to, where output is lost.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "uart/uart_peer.h"

namespace hwsim {

namespace {

// The monitor keeps at most this much in its pty for the terminal: less than
// the line discipline's own buffer (4 KiB), so that all of it is where
// FIONREAD counts it, and every byte the terminal takes shows.
constexpr int HELD = 2048;
// A terminal that has taken nothing for this long is taken for none (the
// board holds the pty open itself, so no hang-up tells): the monitor stops
// waiting for it, and what does not fit is lost until it moves again.
constexpr std::chrono::milliseconds PATIENCE{3000};
constexpr std::chrono::milliseconds POLL{2};

using Clock = std::chrono::steady_clock;

class Monitor : public UartPeer {
 public:
  Monitor(UartLink& link, int master, int slave) : link_(link), master_(master), slave_(slave) {
    std::thread([this] { relay_typing(); }).detach();
  }

  // As a line with flow control to a slow terminal: while the monitor waits
  // for room in its pty, the peer's thread reads no more from the UART's
  // pty, which fills, and the program's writes wait in turn.
  void received(const uint8_t* data, size_t n) override {
    std::lock_guard<std::mutex> guard(lock_);
    while (n > 0) {
      if (!taken_down_to(HELD - 1)) return;
      ssize_t sent = ::write(master_, data, std::min(n, static_cast<size_t>(HELD - level_)));
      if (sent < 0 && errno == EINTR) continue;
      // Full all the same (a terminal that made the line canonical, where
      // FIONREAD counts whole lines only): wait as for room.
      if (sent < 0 && errno == EAGAIN && Clock::now() - moved_ < PATIENCE) {
        std::this_thread::sleep_for(POLL);
        continue;
      }
      if (sent <= 0) return;
      moved_ = Clock::now();
      data += sent;
      n -= static_cast<size_t>(sent);
    }
  }

  // The pty goes with the board: the end waits until the terminal has taken
  // everything, as long as it keeps taking.
  void ending() override {
    std::lock_guard<std::mutex> guard(lock_);
    taken_down_to(0);
  }

 private:
  // What waits in the pty for the terminal, read through the board's own
  // slave descriptor: poll first, which with nothing in the line
  // discipline's buffer flushes in what is still on its way there.
  int waiting() const {
    pollfd entry{slave_, POLLIN, 0};
    int n = 0;
    if (poll(&entry, 1, 0) <= 0 || ioctl(slave_, FIONREAD, &n) != 0) return 0;
    return n;
  }

  // Waits until at most `most` bytes wait for the terminal; false once
  // nothing has moved for PATIENCE, counted across calls.
  bool taken_down_to(int most) {
    for (;;) {
      int now_waiting = waiting();
      auto now = Clock::now();
      if (now_waiting != level_) {
        level_ = now_waiting;
        moved_ = now;
      }
      if (level_ <= most) return true;
      if (now - moved_ >= PATIENCE) return false;
      std::this_thread::sleep_for(POLL);
    }
  }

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
  std::mutex lock_;                         // one of received and ending at a time, over level_ and moved_
  int level_ = 0;                           // what waited when last looked
  Clock::time_point moved_ = Clock::now();  // when the pty last took or gave a byte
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
