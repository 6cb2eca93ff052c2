// SPDX-License-Identifier: MIT
// The virtual modem on the UART: a GSM module reduced to what its power key,
// its reset line and the "AT" probe show of it.
//
// off   says nothing.
// on    answers "OK\r\n" to each "AT".
// hung  on but mute, until a reset.
//
// The power key (board pin 8) held high for at least a second switches the
// modem on or off when it is let go; a shorter press does nothing. A pulse on
// the reset line (board pin 9) restarts a modem that is on or hung, so it
// comes back on; while the line is high the modem is held in reset and says
// nothing. A reset does nothing to a modem that is off.
//
// Each change is a "modem" trace event: the new state, the one before, the
// cause (power_key or reset) and how long the line was held. With a state
// file named, the state is read from it at start and written back on every
// change (and made, holding off, when it does not exist yet), so that it
// carries from one program's run to the next as a real module's would.
#include <errno.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "board_clock.h"
#include "board_header.h"
#include "gpio/gpio_model.h"
#include "records/trace.h"
#include "settings.h"
#include "uart/uart_peer.h"

namespace hwsim {

namespace {

enum class State { off, on, hung };

constexpr int POWER_KEY_PIN = 8;
constexpr int RESET_PIN = 9;
constexpr uint64_t POWER_KEY_MIN_US = 1000000;
constexpr char ANSWER[] = "OK\r\n";
constexpr size_t ANSWER_LEN = sizeof ANSWER - 1;

const char* word(State s) {
  switch (s) {
    case State::on: return "on";
    case State::hung: return "hung";
    case State::off: break;
  }
  return "off";
}

// The word alone, or with a line end of either form.
bool parse_state(std::string text, State& s) {
  if (text.size() >= 1 && text.back() == '\n') text.pop_back();
  if (text.size() >= 1 && text.back() == '\r') text.pop_back();
  for (State candidate : {State::off, State::on, State::hung}) {
    if (text == word(candidate)) {
      s = candidate;
      return true;
    }
  }
  return false;
}

// No file yet: a modem that was never switched on (`found` false).
State read_state_file(const std::string& path, bool& found) {
  found = false;
  if (path.empty()) return State::off;
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr && errno == ENOENT) return State::off;
  found = true;
  char buf[16];
  size_t n = 0;
  bool ok = f != nullptr;
  if (ok) {
    n = std::fread(buf, 1, sizeof buf, f);
    ok = !std::ferror(f);
  }
  int error = errno;
  if (f != nullptr) std::fclose(f);
  if (!ok) bad_setting("HWBRIDGE_SIM_MODEM", "cannot read '" + path + "': " + std::strerror(error));
  State s = State::off;
  if (!parse_state(std::string(buf, n), s)) {
    bad_setting("HWBRIDGE_SIM_MODEM", "'" + path + "' holds neither on, off nor hung");
  }
  return s;
}

// Everything the modem knows, shared with its level listener, which the
// board keeps for good: a modem that is gone only detaches.
class Core {
 public:
  Core(UartLink& link, std::string state_file)
      : link_(link),
        file_(std::move(state_file)),
        state_(read_state_file(file_, file_found_)),
        key_line_(header_line(POWER_KEY_PIN)),
        reset_line_(header_line(RESET_PIN)) {
    // Made at once, so that the file always shows the state; a place where
    // it cannot be made is only reported once the modem has something to keep.
    if (!file_found_) save(false);
    // A line already high counts as held from now.
    uint64_t t = now_us();
    key_.down = level_of(static_cast<unsigned>(key_line_)) == 1;
    key_.since = t;
    reset_.down = level_of(static_cast<unsigned>(reset_line_)) == 1;
    reset_.since = t;
  }

  // From the GPIO model, with the board's lock held.
  void level_changed(unsigned line, int level, uint64_t t_us) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!attached_) return;
    if (static_cast<int>(line) == key_line_) {
      uint64_t held = 0;
      if (key_.edge(level, t_us, held) && held >= POWER_KEY_MIN_US) {
        change(state_ == State::off ? State::on : State::off, "power_key", held, t_us);
      }
    } else if (static_cast<int>(line) == reset_line_) {
      uint64_t held = 0;
      if (reset_.edge(level, t_us, held) && state_ != State::off) change(State::on, "reset", held, t_us);
    }
  }

  // Bytes from the program: one "OK\r\n" for each "AT" heard while on. The
  // answer goes out after the lock is let go, so that a full line never
  // holds up the pins.
  void heard(const uint8_t* data, size_t n) {
    size_t probes = 0;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!attached_) return;
      for (size_t i = 0; i < n; ++i) {
        if (after_a_ && data[i] == 'T' && answering()) ++probes;
        after_a_ = data[i] == 'A';
      }
    }
    if (probes == 0) return;
    std::string answer;
    for (size_t i = 0; i < probes; ++i) answer.append(ANSWER, ANSWER_LEN);
    link_.send(reinterpret_cast<const uint8_t*>(answer.data()), answer.size());
  }

  void detach() {
    std::lock_guard<std::mutex> guard(lock_);
    attached_ = false;
  }

 private:
  struct Line {
    bool down = false;
    uint64_t since = 0;
    // True on a falling edge after a rise, with how long the line was high.
    bool edge(int level, uint64_t t_us, uint64_t& held) {
      if (level != 0) {
        if (!down) since = t_us;
        down = true;
        return false;
      }
      if (!down) return false;
      down = false;
      held = t_us - since;
      return true;
    }
  };

  bool answering() const { return state_ == State::on && !reset_.down; }

  void change(State next, const char* cause, uint64_t held_us, uint64_t t_us) {
    State was = state_;
    state_ = next;
    after_a_ = false;  // a probe cut by a power cycle or restart is lost
    Event("modem", t_us)
        .str("state", word(next))
        .str("was", word(was))
        .str("cause", cause)
        .num("held_us", static_cast<long long>(held_us))
        .emit();
    if (next != was) save(true);
  }

  void save(bool report) {
    if (file_.empty()) return;
    std::FILE* f = std::fopen(file_.c_str(), "w");
    bool ok = f != nullptr && std::fprintf(f, "%s\n", word(state_)) > 0;
    if (f != nullptr && std::fclose(f) != 0) ok = false;
    if (!ok && report) {
      std::fprintf(stderr, "hwbridge-sim: HWBRIDGE_SIM_MODEM: cannot write '%s': %s\n", file_.c_str(),
                   std::strerror(errno));
    }
  }

  std::mutex lock_;
  bool attached_ = true;
  UartLink& link_;
  const std::string file_;
  bool file_found_ = false;
  State state_;
  const int key_line_;
  const int reset_line_;
  Line key_, reset_;
  bool after_a_ = false;
};

class Modem : public UartPeer {
 public:
  Modem(UartLink& link, const std::string& state_file) : core_(std::make_shared<Core>(link, state_file)) {
    std::shared_ptr<Core> core = core_;
    on_level_change([core](unsigned line, int level, uint64_t t_us) { core->level_changed(line, level, t_us); });
  }
  ~Modem() override { core_->detach(); }

  void received(const uint8_t* data, size_t n) override { core_->heard(data, n); }

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace

std::unique_ptr<UartPeer> make_modem_peer(UartLink& link, const std::string& state_file) {
  return std::make_unique<Modem>(link, state_file);
}

}  // namespace hwsim
