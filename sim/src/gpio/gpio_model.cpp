// SPDX-License-Identifier: MIT
// The GPIO block: function select as storage, output latches set and cleared
// by GPSET/GPCLR, levels read from GPLEV (the latch for outputs; for every
// other line the level driven on it, or, while nothing has driven it, its
// pull's: high for a pull-up, else low). Pulls are the SoC's: GPPUD clocked
// in by GPPUDCLK0/1 up to the BCM2837, two bits a line in
// GPIO_PUP_PDN_CNTRL_REG0..3 on the BCM2711 (where GPPUD and its clocks read
// 0 and keep nothing). Every line starts with no pull. Pull changes go to
// the trace (`pull`), level changes to the trace (`level` for outputs,
// `input` for every other line), the VCD waveform and the listeners.
#include "gpio/gpio_model.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "block.h"
#include "board_clock.h"
#include "board_kind.h"
#include "board_lock.h"
#include "bring_up_parts.h"
#include "gpio/gpio_registers.h"
#include "records/trace.h"
#include "records/vcd.h"

namespace hwsim {

namespace {

enum class Pull { OFF, DOWN, UP };
const char* pull_name(Pull p) { return p == Pull::UP ? "up" : p == Pull::DOWN ? "down" : "off"; }
// GPPUD: 1 down, 2 up; the BCM2711's fields: 1 up, 2 down. 3 is reserved in both.
Pull from_gppud(uint32_t code) { return code == 1 ? Pull::DOWN : code == 2 ? Pull::UP : Pull::OFF; }
Pull from_field(uint32_t code) { return code == 1 ? Pull::UP : code == 2 ? Pull::DOWN : Pull::OFF; }

class GpioBlock : public Block {
 public:
  uint32_t read(uint32_t offset, volatile uint32_t* cell) override {
    switch (offset) {
      case GPLEV0: return static_cast<uint32_t>(shown_);
      case GPLEV1: return static_cast<uint32_t>(shown_ >> 32);
      case GPSET0:
      case GPSET1:
      case GPCLR0:
      case GPCLR1: return 0;  // write-only
      case GPPUD:
      case GPPUDCLK0:
      case GPPUDCLK1: return pulls_per_line() ? 0 : *cell;
      default: return *cell;
    }
  }

  void write(uint32_t offset, uint32_t value, volatile uint32_t* cell) override {
    if (offset <= GPFSEL5) {
      write_fsel(offset, value, cell);
    } else if (offset == GPSET0 || offset == GPSET1) {
      latch_ |= static_cast<uint64_t>(value) << (offset == GPSET1 ? 32 : 0);
    } else if (offset == GPCLR0 || offset == GPCLR1) {
      latch_ &= ~(static_cast<uint64_t>(value) << (offset == GPCLR1 ? 32 : 0));
    } else if (offset == GPLEV0 || offset == GPLEV1) {
      return;  // read-only
    } else if (offset == GPPUD || offset == GPPUDCLK0 || offset == GPPUDCLK1) {
      if (pulls_per_line()) return;  // not connected
      if (offset != GPPUD) clock_in_pulls(offset == GPPUDCLK1 ? 32 : 0, value & ~*cell);
      *cell = value;
    } else if (offset >= GPIO_PUP_PDN_CNTRL_REG0 && offset <= GPIO_PUP_PDN_CNTRL_REG3 && pulls_per_line()) {
      *cell = value;
      unsigned first = (offset - GPIO_PUP_PDN_CNTRL_REG0) / 4 * LINES_PER_PULL_REG;
      for (unsigned i = 0; i < LINES_PER_PULL_REG && first + i < GPIO_LINES; ++i) {
        set_pull(first + i, from_field((value >> (2 * i)) & 3));
      }
    } else {
      *cell = value;
    }
    update_levels();
  }

  unsigned function(unsigned line) const {
    if (page_ == nullptr) return 0;
    return (page_[line / LINES_PER_FSEL] >> (3 * (line % LINES_PER_FSEL))) & 7;
  }

  void set_input(unsigned line, int level) {
    uint64_t bit = uint64_t{1} << line;
    input_ = level != 0 ? input_ | bit : input_ & ~bit;
    driven_ |= bit;
    update_levels();
  }

  int level(unsigned line) const { return static_cast<int>((shown_ >> line) & 1); }

  void preset(unsigned line, unsigned code) {
    if (page_ == nullptr) return;
    volatile uint32_t* reg = page_ + line / LINES_PER_FSEL;
    unsigned shift = 3 * (line % LINES_PER_FSEL);
    *reg = (*reg & ~(7u << shift)) | (code << shift);
    waveform().function(line, code, now_us());
    update_levels();
  }

  volatile uint32_t* storage(uint32_t offset) override { return page_ != nullptr ? page_ + offset / 4 : nullptr; }

  // The block reads function codes through a mapping of its own, so that it
  // knows them whoever mapped the page and whenever. A memory file that
  // cannot be mapped leaves it a page of its own: the library then maps
  // nothing either, but the kernel's driver still drives the lines.
  void start(const std::string& memory_file, const std::vector<std::pair<unsigned, int>>& inputs,
             const std::string& vcd) {
    int fd = open(memory_file.c_str(), O_RDWR | O_CLOEXEC);
    void* map = MAP_FAILED;
    if (fd >= 0) {
      map = mmap(nullptr, PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, off_t{peripheral_base()} + GPIO_OFFSET);
      close(fd);
    }
    if (map == MAP_FAILED) map = mmap(nullptr, PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map != MAP_FAILED) page_ = static_cast<volatile uint32_t*>(map);
    for (const auto& [line, level] : inputs) set_input(line, level);
    waveform().open(vcd, shown_);
    for (unsigned line = 0; line < GPIO_LINES; ++line) waveform().function(line, function(line), 0);
  }

  std::vector<LevelListener> listeners;
  std::vector<PinsListener> pins_listeners;

 private:
  void write_fsel(uint32_t offset, uint32_t value, volatile uint32_t* cell) {
    uint32_t old = *cell;
    *cell = value;
    unsigned first = (offset - GPFSEL0) / 4 * LINES_PER_FSEL;
    uint64_t t = now_us();
    for (unsigned i = 0; i < LINES_PER_FSEL && first + i < GPIO_LINES; ++i) {
      uint32_t was = (old >> (3 * i)) & 7;
      uint32_t now = (value >> (3 * i)) & 7;
      if (was == now) continue;
      Event("fsel", t).num("gpio", first + i).num("fn", now).emit();
      waveform().function(first + i, now, t);
      functions_changed_ = true;
    }
  }

  // A GPPUDCLK write clocks GPPUD's control into the lines whose bits rise.
  void clock_in_pulls(unsigned first, uint32_t rising) {
    Pull pull = from_gppud(page_ != nullptr ? page_[GPPUD / 4] & 3 : 0);
    for (unsigned i = 0; i < 32 && first + i < GPIO_LINES; ++i) {
      if ((rising >> i) & 1) set_pull(first + i, pull);
    }
  }

  void set_pull(unsigned line, Pull pull) {
    if (pulls_[line] == pull) return;
    pulls_[line] = pull;
    Event("pull").num("gpio", line).str("pull", pull_name(pull)).emit();
  }

  uint64_t levels() const {
    uint64_t outputs = 0;
    uint64_t pulled_up = 0;
    for (unsigned line = 0; line < GPIO_LINES; ++line) {
      if (function(line) == FSEL_OUTPUT) outputs |= uint64_t{1} << line;
      if (pulls_[line] == Pull::UP) pulled_up |= uint64_t{1} << line;
    }
    uint64_t inputs = (input_ & driven_) | (pulled_up & ~driven_);
    return (latch_ & outputs) | (inputs & ~outputs);
  }

  void update_levels() {
    uint64_t now = levels();
    uint64_t changed = now ^ shown_;
    shown_ = now;
    bool functions_changed = functions_changed_;
    functions_changed_ = false;
    if (changed != 0) tell_levels(changed);
    if (changed == 0 && !functions_changed) return;
    for (const PinsListener& l : pins_listeners) l();
  }

  void tell_levels(uint64_t changed) {
    uint64_t t = now_us();
    for (unsigned line = 0; line < GPIO_LINES; ++line) {
      if (((changed >> line) & 1) == 0) continue;
      int v = level(line);
      Event(function(line) == FSEL_OUTPUT ? "level" : "input", t).num("gpio", line).num("v", v).emit();
      waveform().change(line, v, t);
      for (const LevelListener& l : listeners) l(line, v, t);
    }
  }

  volatile uint32_t* page_ = nullptr;
  uint64_t latch_ = 0;
  uint64_t input_ = 0;
  uint64_t driven_ = 0;  // inputs that something has driven: they no longer show their pull
  uint64_t shown_ = 0;
  bool functions_changed_ = false;  // by the write under way
  Pull pulls_[GPIO_LINES] = {};
};

GpioBlock& gpio_block() {
  static GpioBlock* block = new GpioBlock;
  return *block;
}

}  // namespace

void configure_gpio(const std::string& memory_file, const std::vector<std::pair<unsigned, int>>& inputs,
                    const std::string& vcd_path) {
  gpio_block().start(memory_file, inputs, vcd_path);
  register_block(peripheral_base() + GPIO_OFFSET, &gpio_block());
}

void on_level_change(LevelListener listener) {
  std::lock_guard<std::recursive_mutex> guard(board_lock());
  gpio_block().listeners.push_back(std::move(listener));
}

void on_pins_change(PinsListener listener) {
  std::lock_guard<std::recursive_mutex> guard(board_lock());
  gpio_block().pins_listeners.push_back(std::move(listener));
}

// Lines past the last one have no level and no function.
void set_input_level(unsigned line, int level) {
  if (line >= GPIO_LINES) return;
  std::lock_guard<std::recursive_mutex> guard(board_lock());
  gpio_block().set_input(line, level);
}

int level_of(unsigned line) {
  if (line >= GPIO_LINES) return 0;
  std::lock_guard<std::recursive_mutex> guard(board_lock());
  return gpio_block().level(line);
}

void preset_function(unsigned line, unsigned function) {
  if (line >= GPIO_LINES) return;
  std::lock_guard<std::recursive_mutex> guard(board_lock());
  gpio_block().preset(line, function);
}

unsigned function_of(unsigned line) {
  if (line >= GPIO_LINES) return 0;
  std::lock_guard<std::recursive_mutex> guard(board_lock());
  return gpio_block().function(line);
}

}  // namespace hwsim
