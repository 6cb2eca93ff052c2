// SPDX-License-Identifier: MIT
// One line request per header line on the chip the SoC's driver labels. A
// value is one ioctl on the line's request; a mode change reconfigures the
// request in place, so the line never goes back to the kernel in between.
#include "kernel_gpio.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <linux/gpio.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device_paths.h"
#include "kernel_node_path.h"
#include "kernel_nodes.h"
#include "soc.h"

namespace hwb {

namespace {

constexpr const char* CHIP_PREFIX = "gpiochip";
constexpr const char* CONSUMER = "hwbridge";
// BCM GPIO 7 to 11: SPI0's CE1, CE0, MISO, MOSI, SCLK.
constexpr int SPI0_FIRST_LINE = 7;
constexpr int SPI0_LAST_LINE = 11;
constexpr unsigned MAX_LINES = 64;
constexpr size_t EVENTS_PER_READ = 16;  // the kernel's buffer for one line

// Constant data: start-up may run before this file's own initialisation.
struct Chip {
  int fd;
  char path[PATH_MAX];
};
Chip chip = {-1, {}};

struct Line {
  bool held;
  int fd;          // the line's request
  int value;       // the level last written, for the output the line is or becomes
  uint32_t seqno;  // the line's last edge event, 0 before any
};
Line lines[MAX_LINES];

// The number N of a "gpiochipN" entry, -1 for any other name.
long chip_number(const char* name) {
  size_t prefix = std::strlen(CHIP_PREFIX);
  if (std::strncmp(name, CHIP_PREFIX, prefix) != 0 || name[prefix] == '\0') return -1;
  char* end = nullptr;
  long n = std::strtol(name + prefix, &end, 10);
  return *end == '\0' && n >= 0 ? n : -1;
}

[[noreturn]] void no_chip(const char* path, int error) {
  if (error == 0) {
    std::fprintf(stderr, "hwbridge: %s: no GPIO chip labelled %s\n", kernel_dev_dir(), gpio_chip_label());
  } else {
    say_node_failed("hwbridge", path, error, "gpio", nullptr);
  }
  std::exit(1);
}

// Whether a loaded kernel driver holds the line: SPI0's lines while spidev
// is there (the pin controller grants them to a request without a word and
// takes them from the bus), and any line the kernel itself requested, such
// as a chip select through cs-gpios.
bool kernel_holds(const char* who, int pin, int line) {
  gpio_v2_line_info info{};
  info.offset = static_cast<uint32_t>(line);
  bool used = node_ioctl(chip.fd, GPIO_V2_GET_LINEINFO_IOCTL, &info) == 0 && (info.flags & GPIO_V2_LINE_FLAG_USED);
  char spidev[PATH_MAX];
  kernel_node_path("spidev0.0", spidev, sizeof spidev);
  bool spi_line = line >= SPI0_FIRST_LINE && line <= SPI0_LAST_LINE;
  if (spi_line && (used || access(spidev, F_OK) == 0)) {
    std::fprintf(stderr,
                 "%s: board pin %d (GPIO %d) is SPI0's while the kernel's SPI driver is loaded; free it with "
                 "dtparam=spi=off in config.txt\n",
                 who, pin, line);
    return true;
  }
  if (used) {
    std::fprintf(stderr, "%s: board pin %d (GPIO %d) is held by \"%.*s\" in the kernel; it is left alone\n", who, pin,
                 line, static_cast<int>(sizeof info.consumer), info.consumer);
  }
  return used;
}

// The request's configuration for a mode; false for a mode that selects
// nothing. An output starts at the level last written to the line.
bool config_for(Pinmode mode, int value, gpio_v2_line_config* config) {
  switch (mode) {
    case PINMODE_OUTPUT: config->flags = GPIO_V2_LINE_FLAG_OUTPUT; break;
    case PINMODE_INPUT: config->flags = GPIO_V2_LINE_FLAG_INPUT; break;  // the pull as it is
    case PINMODE_INPUT_PULLUP: config->flags = GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_BIAS_PULL_UP; break;
    case PINMODE_INPUT_PULLDOWN: config->flags = GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN; break;
    case PINMODE_INPUT_NOPULL: config->flags = GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_BIAS_DISABLED; break;
    default: return false;
  }
  if (mode == PINMODE_OUTPUT) {
    config->num_attrs = 1;
    config->attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
    config->attrs[0].attr.values = static_cast<uint64_t>(value);
    config->attrs[0].mask = 1;
  }
  return true;
}

}  // namespace

void open_gpio_chip() {
  const char* dir = kernel_dev_dir();
  DIR* entries = opendir(dir);
  if (entries == nullptr) no_chip(dir, errno);
  long found = -1;
  char failed[PATH_MAX] = "";
  int failure = 0;
  while (dirent* entry = readdir(entries)) {
    long n = chip_number(entry->d_name);
    if (n < 0 || (found >= 0 && n > found)) continue;
    char path[PATH_MAX];
    std::snprintf(path, sizeof path, "%s/%s", dir, entry->d_name);
    int fd = node_open(path);
    if (fd < 0) {
      if (failure == 0) {
        failure = errno;
        std::snprintf(failed, sizeof failed, "%s", path);
      }
      continue;
    }
    gpiochip_info info{};
    if (node_ioctl(fd, GPIO_GET_CHIPINFO_IOCTL, &info) == 0 &&
        std::strncmp(info.label, gpio_chip_label(), sizeof info.label) == 0) {
      if (chip.fd >= 0) close(chip.fd);
      chip.fd = fd;
      found = n;
      std::snprintf(chip.path, sizeof chip.path, "%s", path);
    } else {
      close(fd);
    }
  }
  closedir(entries);
  if (chip.fd < 0) no_chip(failed, failure);
}

namespace {

// The line requested with `config`, or its request changed to it; false,
// with a message, when the kernel or a bus driver keeps it.
bool configure(const char* who, int pin, int line, const gpio_v2_line_config& config) {
  Line& l = lines[line];
  if (l.held) {
    if (node_ioctl(l.fd, GPIO_V2_LINE_SET_CONFIG_IOCTL, const_cast<gpio_v2_line_config*>(&config)) == 0) return true;
    std::fprintf(stderr, "%s: board pin %d (GPIO %d): %s: %s\n", who, pin, line, chip.path, std::strerror(errno));
    return false;
  }
  if (chip.fd < 0 || kernel_holds(who, pin, line)) return false;
  gpio_v2_line_request request{};
  request.offsets[0] = static_cast<uint32_t>(line);
  std::snprintf(request.consumer, sizeof request.consumer, "%s", CONSUMER);
  request.config = config;
  request.num_lines = 1;
  if (node_ioctl(chip.fd, GPIO_V2_GET_LINE_IOCTL, &request) < 0) {
    std::fprintf(stderr, "%s: board pin %d (GPIO %d): %s: %s\n", who, pin, line, chip.path, std::strerror(errno));
    return false;
  }
  l.fd = request.fd;
  l.held = true;
  return true;
}

// Takes what events wait on the request without blocking: those of an edge
// selection that is gone.
void drop_waiting_events(int fd) {
  gpio_v2_line_event events[EVENTS_PER_READ];
  pollfd entry = {fd, POLLIN, 0};
  while (poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) && read(fd, events, sizeof events) > 0) {
  }
}

}  // namespace

void kernel_pin_mode(int pin, int line, Pinmode mode) {
  gpio_v2_line_config config{};
  if (config_for(mode, lines[line].value, &config)) configure("pinMode", pin, line, config);
}

bool kernel_watch_edges(int pin, int line, Digivalue mode) {
  gpio_v2_line_config config{};
  uint64_t edges = mode == DIGI_RISING    ? GPIO_V2_LINE_FLAG_EDGE_RISING
                   : mode == DIGI_FALLING ? GPIO_V2_LINE_FLAG_EDGE_FALLING
                                          : GPIO_V2_LINE_FLAG_EDGE_RISING | GPIO_V2_LINE_FLAG_EDGE_FALLING;
  config.flags = GPIO_V2_LINE_FLAG_INPUT | edges;
  if (!configure("attachInterrupt", pin, line, config)) return false;
  drop_waiting_events(lines[line].fd);
  lines[line].seqno = 0;
  return true;
}

void kernel_stop_edges(int line) {
  Line& l = lines[line];
  if (!l.held) return;
  gpio_v2_line_config config{};
  config.flags = GPIO_V2_LINE_FLAG_INPUT;
  node_ioctl(l.fd, GPIO_V2_LINE_SET_CONFIG_IOCTL, &config);
}

int kernel_event_fd(int line) { return lines[line].held ? lines[line].fd : -1; }

int kernel_take_edges(int line, unsigned long* lost) {
  Line& l = lines[line];
  gpio_v2_line_event events[EVENTS_PER_READ];
  ssize_t got;
  do {
    got = read(l.fd, events, sizeof events);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return -1;
  int count = static_cast<int>(static_cast<size_t>(got) / sizeof events[0]);
  *lost = 0;
  for (int i = 0; i < count; ++i) {
    // The kernel numbers each line's events from 1; a gap is what its
    // buffer could not hold.
    if (l.seqno != 0 && events[i].line_seqno > l.seqno + 1) *lost += events[i].line_seqno - l.seqno - 1;
    l.seqno = events[i].line_seqno;
  }
  return count;
}

void kernel_write(int line, int value) {
  if (value != 0 && value != 1) return;
  Line& l = lines[line];
  l.value = value;
  if (!l.held) return;
  gpio_v2_line_values values{static_cast<uint64_t>(value), 1};
  node_ioctl(l.fd, GPIO_V2_LINE_SET_VALUES_IOCTL, &values);
}

int kernel_read(int line) {
  const Line& l = lines[line];
  gpio_v2_line_values values{0, 1};
  if (!l.held || node_ioctl(l.fd, GPIO_V2_LINE_GET_VALUES_IOCTL, &values) < 0) return 0;
  return static_cast<int>(values.bits & 1);
}

}  // namespace hwb
