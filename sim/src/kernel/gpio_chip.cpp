// SPDX-License-Identifier: MIT
// The GPIO character device (uAPI v2) of the header's chip, as the SoC's pin
// controller driver answers it: chip and line information, line requests,
// and on a request its configuration and values. The driver reaches the
// GPIO block's registers as the kernel's does (function select, set and
// clear, the SoC's pulls), so the trace, the waveform, the stimulus and the
// pulls mean what they mean on the register path. A request's descriptor is
// the read end of a pipe, the one the line's events will come through.
#include <errno.h>
#include <fcntl.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "block.h"
#include "board_kind.h"
#include "board_lock.h"
#include "gpio/gpio_model.h"
#include "gpio/gpio_registers.h"
#include "kernel/node_file.h"

namespace hwsim {

namespace {

constexpr uint32_t FSEL_INPUT = 0, FSEL_OUTPUT = 1;

// The lines the kernel's SPI driver takes through cs-gpios while loaded.
constexpr unsigned SPI0_CE0 = 8, SPI0_CE1 = 7;

// A Pi 5's kernel numbers the SoC's own GPIO chip before the RP1's.
constexpr const char* PI5_NODES[] = {"gpiochip0", "gpiochip4", nullptr};
constexpr const char* BOARD_NODES[] = {"gpiochip0", nullptr};
constexpr const char* BCM2712_CHIP_LABEL = "gpio-brcmstb@107d508500";
constexpr unsigned BCM2712_CHIP_LINES = 32;

bool rp1() { return board_kind() != nullptr && board_kind()->soc == Soc::BCM2712; }

enum class Bias { AS_IS, OFF, DOWN, UP };

class LineRequest;

// What the header's lines are to the kernel: who holds each, and the
// request that reports its edges.
struct HeaderLines {
  std::string consumer[GPIO_LINES];
  LineRequest* edges[GPIO_LINES] = {};
  bool spi_driver = false;

  bool kernel_holds(unsigned line) const { return spi_driver && (line == SPI0_CE0 || line == SPI0_CE1); }
  std::string holder(unsigned line) const {
    if (kernel_holds(line)) return line == SPI0_CE0 ? "spi0 CS0" : "spi0 CS1";
    return consumer[line];
  }
};

HeaderLines& header() {
  static HeaderLines* lines = new HeaderLines;  // never destroyed: requests live to the end
  return *lines;
}

uint32_t gpio_load(uint32_t offset) { return driver_load(peripheral_base() + GPIO_OFFSET + offset); }
void gpio_store(uint32_t offset, uint32_t value) { driver_store(peripheral_base() + GPIO_OFFSET + offset, value); }

// The pin controller's steps, as pinctrl-bcm2835 takes them.
void set_function(unsigned line, uint32_t code) {
  uint32_t offset = GPFSEL0 + line / LINES_PER_FSEL * 4;
  unsigned shift = 3 * (line % 10);
  gpio_store(offset, (gpio_load(offset) & ~(7u << shift)) | (code << shift));
}

void set_level(unsigned line, int level) {
  gpio_store((level != 0 ? GPSET0 : GPCLR0) + line / 32 * 4, 1u << (line % 32));
}

void set_bias(unsigned line, Bias bias) {
  if (bias == Bias::AS_IS) return;
  if (pulls_per_line()) {
    static constexpr uint32_t FIELD[] = {0, 0, 2, 1};  // off, down, up
    uint32_t offset = GPIO_PUP_PDN_CNTRL_REG0 + line / LINES_PER_PULL_REG * 4;
    unsigned shift = 2 * (line % 16);
    gpio_store(offset, (gpio_load(offset) & ~(3u << shift)) | (FIELD[static_cast<int>(bias)] << shift));
    return;
  }
  static constexpr uint32_t GPPUD_CODE[] = {0, 0, 1, 2};  // off, down, up
  uint32_t clock = GPPUDCLK0 + line / 32 * 4;
  gpio_store(GPPUD, GPPUD_CODE[static_cast<int>(bias)]);
  gpio_store(clock, 1u << (line % 32));
  gpio_store(GPPUD, 0);
  gpio_store(clock, 0);
}

bool valid(uint64_t flags) {
  bool in = flags & GPIO_V2_LINE_FLAG_INPUT, out = flags & GPIO_V2_LINE_FLAG_OUTPUT;
  uint64_t biases =
      flags & (GPIO_V2_LINE_FLAG_BIAS_PULL_UP | GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN | GPIO_V2_LINE_FLAG_BIAS_DISABLED);
  return !(in && out) && (biases & (biases - 1)) == 0 && (biases == 0 || in || out);
}

Bias bias_of(uint64_t flags) {
  if (flags & GPIO_V2_LINE_FLAG_BIAS_PULL_UP) return Bias::UP;
  if (flags & GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN) return Bias::DOWN;
  if (flags & GPIO_V2_LINE_FLAG_BIAS_DISABLED) return Bias::OFF;
  return Bias::AS_IS;
}

// The flags and output level the configuration gives the request's i-th
// line: the attributes that name it, else the configuration's own flags.
struct LineSetting {
  uint64_t flags;
  int value;
};
LineSetting setting_of(const gpio_v2_line_config& config, unsigned i) {
  LineSetting s{config.flags, 0};
  for (unsigned a = 0; a < config.num_attrs && a < GPIO_V2_LINE_NUM_ATTRS_MAX; ++a) {
    const gpio_v2_line_config_attribute& attr = config.attrs[a];
    if ((attr.mask >> i & 1) == 0) continue;
    if (attr.attr.id == GPIO_V2_LINE_ATTR_ID_FLAGS) s.flags = attr.attr.flags;
    if (attr.attr.id == GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES) s.value = static_cast<int>(attr.attr.values >> i & 1);
  }
  return s;
}

int fail(int error) {
  errno = error;
  return -1;
}

// The request that reports a line's edges from now on (null: none), the
// board's level changes reaching it through one listener.
void watch_edges(unsigned line, LineRequest* request);

// Edge events go out through a pipe the program reads as the request; the
// kernel's buffer (16 events a line unless asked otherwise) is the most the
// pipe may hold unread. An edge past it is dropped, its sequence number
// used, so the reader sees the gap.
class LineRequest : public NodeFile {
 public:
  LineRequest(std::string chip, std::vector<unsigned> offsets, int reader, int events, unsigned buffer)
      : chip_(std::move(chip)),
        offsets_(std::move(offsets)),
        reader_(reader),
        events_(events),
        buffer_(buffer != 0 ? buffer : 16 * static_cast<unsigned>(offsets_.size())),
        outputs_(offsets_.size()),
        edge_flags_(offsets_.size()),
        line_seqno_(offsets_.size()) {}

  // Called with the board's lock held, at every level change of a line the
  // request watches.
  void edge(unsigned line, int level) {
    for (unsigned i = 0; i < offsets_.size(); ++i) {
      if (offsets_[i] != line) continue;
      uint64_t wanted = level != 0 ? GPIO_V2_LINE_FLAG_EDGE_RISING : GPIO_V2_LINE_FLAG_EDGE_FALLING;
      if ((edge_flags_[i] & wanted) == 0) return;
      gpio_v2_line_event e{};
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      e.timestamp_ns = static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
      e.id = level != 0 ? GPIO_V2_LINE_EVENT_RISING_EDGE : GPIO_V2_LINE_EVENT_FALLING_EDGE;
      e.offset = line;
      e.seqno = ++seqno_;
      e.line_seqno = ++line_seqno_[i];
      int unread = 0;
      if (::ioctl(reader_, FIONREAD, &unread) == 0 && static_cast<size_t>(unread) / sizeof e >= buffer_) return;
      (void)!write(events_, &e, sizeof e);
      return;
    }
  }

  // The configuration of every line, checked whole before any is applied.
  int configure(const gpio_v2_line_config& config) {
    for (unsigned i = 0; i < offsets_.size(); ++i) {
      if (!valid(setting_of(config, i).flags)) return fail(EINVAL);
    }
    std::lock_guard<std::recursive_mutex> guard(board_lock());
    for (unsigned i = 0; i < offsets_.size(); ++i) {
      LineSetting s = setting_of(config, i);
      unsigned line = offsets_[i];
      if (s.flags & GPIO_V2_LINE_FLAG_OUTPUT) {
        set_level(line, s.value);
        set_function(line, FSEL_OUTPUT);
        outputs_[i] = true;
      } else if (s.flags & GPIO_V2_LINE_FLAG_INPUT) {
        set_function(line, FSEL_INPUT);
        outputs_[i] = false;
      }
      set_bias(line, bias_of(s.flags));
      edge_flags_[i] = s.flags & (GPIO_V2_LINE_FLAG_EDGE_RISING | GPIO_V2_LINE_FLAG_EDGE_FALLING);
      watch_edges(line, edge_flags_[i] != 0 ? this : nullptr);
    }
    return 0;
  }

  int ioctl(unsigned long request, void* arg) override {
    switch (request) {
      case GPIO_V2_LINE_SET_CONFIG_IOCTL: return configure(*static_cast<gpio_v2_line_config*>(arg));
      case GPIO_V2_LINE_GET_VALUES_IOCTL: return get_values(*static_cast<gpio_v2_line_values*>(arg));
      case GPIO_V2_LINE_SET_VALUES_IOCTL: return set_values(*static_cast<gpio_v2_line_values*>(arg));
      default: return fail(ENOTTY);
    }
  }

  std::string name() const override { return chip_ + " line " + std::to_string(offsets_[0]); }

 private:
  int get_values(gpio_v2_line_values& values) const {
    uint64_t bits = 0;
    for (unsigned i = 0; i < offsets_.size(); ++i) {
      if ((values.mask >> i & 1) && level_of(offsets_[i]) != 0) bits |= uint64_t{1} << i;
    }
    values.bits = bits;
    return 0;
  }

  // The kernel sets only outputs; a mask with an input in it is refused whole.
  int set_values(const gpio_v2_line_values& values) {
    for (unsigned i = 0; i < offsets_.size(); ++i) {
      if ((values.mask >> i & 1) && !outputs_[i]) return fail(EPERM);
    }
    std::lock_guard<std::recursive_mutex> guard(board_lock());
    for (unsigned i = 0; i < offsets_.size(); ++i) {
      if (values.mask >> i & 1) set_level(offsets_[i], static_cast<int>(values.bits >> i & 1));
    }
    return 0;
  }

  std::string chip_;
  std::vector<unsigned> offsets_;
  int reader_;  // the pipe's ends
  int events_;
  size_t buffer_;
  std::vector<bool> outputs_;
  std::vector<uint64_t> edge_flags_;
  std::vector<uint32_t> line_seqno_;
  uint32_t seqno_ = 0;
};

void watch_edges(unsigned line, LineRequest* request) {
  static const bool listening = (on_level_change([](unsigned changed, int level, uint64_t) {
                                   if (changed >= GPIO_LINES) return;
                                   if (LineRequest* r = header().edges[changed]) r->edge(changed, level);
                                 }),
                                 true);
  (void)listening;
  header().edges[line] = request;
}

class GpioChip : public NodeFile {
 public:
  GpioChip(std::string node, bool header, const char* label, unsigned lines)
      : node_(std::move(node)), header_(header), label_(label), lines_(lines) {}

  int ioctl(unsigned long request, void* arg) override {
    switch (request) {
      case GPIO_GET_CHIPINFO_IOCTL: return chip_info(*static_cast<gpiochip_info*>(arg));
      case GPIO_V2_GET_LINEINFO_IOCTL: return line_info(*static_cast<gpio_v2_line_info*>(arg));
      case GPIO_V2_GET_LINE_IOCTL: return request_lines(*static_cast<gpio_v2_line_request*>(arg));
      default: return fail(ENOTTY);
    }
  }

  std::string name() const override { return node_; }

 private:
  int chip_info(gpiochip_info& info) const {
    info = gpiochip_info{};
    std::snprintf(info.name, sizeof info.name, "%s", node_.c_str());
    std::snprintf(info.label, sizeof info.label, "%s", label_);
    info.lines = lines_;
    return 0;
  }

  int line_info(gpio_v2_line_info& info) const {
    unsigned line = info.offset;
    if (line >= lines_) return fail(EINVAL);
    info = gpio_v2_line_info{};
    info.offset = line;
    std::snprintf(info.name, sizeof info.name, "GPIO%u", line);
    if (!header_ || line >= GPIO_LINES) return 0;
    std::lock_guard<std::recursive_mutex> guard(board_lock());
    std::string holder = header().holder(line);
    std::snprintf(info.consumer, sizeof info.consumer, "%s", holder.c_str());
    if (!holder.empty()) info.flags |= GPIO_V2_LINE_FLAG_USED;
    info.flags |= function_of(line) == FSEL_OUTPUT ? GPIO_V2_LINE_FLAG_OUTPUT : GPIO_V2_LINE_FLAG_INPUT;
    return 0;
  }

  int request_lines(gpio_v2_line_request& request) {
    if (request.num_lines == 0 || request.num_lines > GPIO_V2_LINES_MAX) return fail(EINVAL);
    std::vector<unsigned> offsets(request.offsets, request.offsets + request.num_lines);
    std::lock_guard<std::recursive_mutex> guard(board_lock());
    for (unsigned line : offsets) {
      if (line >= lines_) return fail(EINVAL);
      // Only the header's lines reach the board's GPIO model.
      if (!header_ || line >= GPIO_LINES) return fail(EINVAL);
      if (!header().holder(line).empty()) return fail(EBUSY);
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    fcntl(ends[1], F_SETFL, O_NONBLOCK);  // a full buffer drops the edge, never blocks the board
    auto file = std::make_shared<LineRequest>(node_, offsets, ends[0], ends[1], request.event_buffer_size);
    if (file->configure(request.config) != 0) {
      int error = errno;
      close(ends[0]);
      close(ends[1]);
      return fail(error);
    }
    std::string consumer(request.consumer, strnlen(request.consumer, sizeof request.consumer));
    for (unsigned line : offsets) header().consumer[line] = consumer.empty() ? "?" : consumer;
    add_node_file(ends[0], file);
    request.fd = ends[0];
    return 0;
  }

  std::string node_;
  bool header_;
  const char* label_;
  unsigned lines_;
};

}  // namespace

const char* const* gpio_chip_nodes() { return rp1() ? PI5_NODES : BOARD_NODES; }

std::shared_ptr<NodeFile> open_gpio_chip_file(const std::string& node) {
  const char* const* nodes = gpio_chip_nodes();
  bool header = node == nodes[rp1() ? 1 : 0];
  if (header) return std::make_shared<GpioChip>(node, true, gpio_chip_label(), gpio_chip_lines());
  if (rp1() && node == nodes[0]) return std::make_shared<GpioChip>(node, false, BCM2712_CHIP_LABEL, BCM2712_CHIP_LINES);
  return nullptr;
}

void show_spi_driver(bool loaded) {
  std::lock_guard<std::recursive_mutex> guard(board_lock());
  header().spi_driver = loaded;
}

}  // namespace hwsim
