// SPDX-License-Identifier: MIT
// Pin-change callbacks through the kernel's sysfs GPIO interface. The line is
// exported and its edge selected; one thread per watched board pin sleeps in
// poll on the line's value file and calls the handler at every edge. On the
// kernel path the line's request selects the edges and the thread reads its
// events; no sysfs file is touched.
//
// A replaced or removed thread is stopped and reclaimed before the line's
// next sysfs write: joined when another thread asks, detached when its own
// handler does (it cannot wait for itself). A handler call always runs to its
// end; a stop request takes effect right after it.
//
// Pin threads start with every signal blocked: the kernel hands a process
// signal to any thread that does not block it, and the program's handlers
// (SIGCHLD, a timer) belong on the program's own threads, not in the middle of
// a wait for an edge.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backend.h"
#include "board_internal.h"
#include "device_paths.h"
#include "hwbridge.h"
#include "kernel_attribute.h"
#include "kernel_gpio.h"
#include "mmio.h"
#include "registers.h"
#include "soc.h"

using hwb::sysfs_gpio_path;

// Zero until a thread is first started for the pin; never set back, also
// once the thread it names has been reclaimed.
pthread_t idThread2, idThread3, idThread4, idThread5, idThread6, idThread7, idThread8, idThread9, idThread10,
    idThread11, idThread12, idThread13;

namespace {

// The SoC's GPIO chip's last line.
bool bcm2711() { return hwb::board_soc().soc == hwb::Soc::BCM2711; }
int soc_last_line() { return bcm2711() ? 57 : 53; }
constexpr const char* CHIP_PREFIX = "gpiochip";

constexpr size_t VALUE_PATH_SIZE = 32;
constexpr size_t VALUE_PATH_BOUND = 31;
constexpr size_t VALUE_BUFFER_SIZE = 5;
constexpr size_t VALUE_READ_SIZE = 4;
constexpr int WAIT_FOREVER = -1;

struct EdgeWord {
  const char* word;
  size_t length;
};

constexpr EdgeWord RISING = {"rising", 6};
constexpr EdgeWord FALLING = {"falling", 7};
constexpr EdgeWord BOTH = {"both", 4};

const EdgeWord& edge_word(Digivalue mode) {
  switch (mode) {
    case DIGI_RISING: return RISING;
    case DIGI_FALLING: return FALLING;
    default: return BOTH;
  }
}

// Base of the SoC's GPIO chip in sysfs numbering. Since Linux 6.6 it is
// dynamic (512 and up), so the bare BCM number would name another line or
// none; without such a chip entry the lines are numbered from 0.
int find_chip_base() {
  DIR* dir = opendir(sysfs_gpio_path());
  if (dir == nullptr) return 0;
  int base = 0;
  while (dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, CHIP_PREFIX, std::strlen(CHIP_PREFIX)) != 0) continue;
    char path[PATH_MAX];
    char text[64];
    std::snprintf(path, sizeof path, "%s/%s/label", sysfs_gpio_path(), entry->d_name);
    if (!hwb::read_attribute(path, text, sizeof text) || std::strcmp(text, hwb::gpio_chip_label()) != 0) continue;
    std::snprintf(path, sizeof path, "%s/%s/base", sysfs_gpio_path(), entry->d_name);
    char* end = nullptr;
    if (hwb::read_attribute(path, text, sizeof text)) {
      long value = std::strtol(text, &end, 10);
      // Every line of the chip must have a number that an int holds.
      if (end != text && *end == '\0' && value >= 0 && value <= INT_MAX - soc_last_line()) {
        base = static_cast<int>(value);
      }
    }
    break;
  }
  closedir(dir);
  return base;
}

// The number sysfs knows BCM line `gpio` by; the chip is looked up once.
int sysfs_number(int gpio) {
  static const int base = find_chip_base();
  return base + gpio;
}

// Writes `number` in decimal, no line end, to one of the top-level control
// files; false when it cannot be opened.
bool write_number(const char* file, int number) {
  char path[PATH_MAX];
  std::snprintf(path, sizeof path, "%s/%s", sysfs_gpio_path(), file);
  std::FILE* f = std::fopen(path, "w");
  if (f == nullptr) return false;
  std::fprintf(f, "%d", number);
  std::fclose(f);
  return true;
}

constexpr int NOT_OPENED = -1;

// Writes `text` to one of the line's files: 0, NOT_OPENED, or the error
// with which the kernel refused the write.
int write_line_file(int number, const char* file, const char* text, size_t length) {
  char path[PATH_MAX];
  std::snprintf(path, sizeof path, "%s/gpio%d/%s", sysfs_gpio_path(), number, file);
  std::FILE* f = std::fopen(path, "w");
  if (f == nullptr) return NOT_OPENED;
  int error = std::fwrite(text, 1, length, f) == length ? 0 : errno;
  if (std::fclose(f) != 0 && error == 0) error = errno;
  return error;
}

// The kernel takes an edge only on a line that is a GPIO input: it refuses
// one of an output (EIO) and of a line in an alternate function (EINVAL),
// such as the I2S lines that some device trees set up.
bool needs_input_first(int gpioNumber) {
  if (!hwb::gpio_mapped()) return false;
  return hwb::line_function(static_cast<unsigned>(gpioNumber)) != hwb::GPIO_FSEL_INPT;
}

// Clean-up of a stopped pin thread: what it holds is released.
void free_record(void* record) { std::free(record); }
void close_value_file(void* fd) {
  if (*static_cast<int*>(fd) >= 0) close(*static_cast<int*>(fd));
}

// Per board pin, beside its slot: whether an attach or detach is under way,
// and the record of the slot's thread until that thread is reclaimed (null
// once it is, or before any).
struct PinWatch {
  bool busy;
  ThreadArgs* record;
};
PinWatch watches[14];  // indexed by board pin 2 to 13
pthread_mutex_t watch_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t watch_idle = PTHREAD_COND_INITIALIZER;

// The record of the pin thread this code runs on; null on other threads.
thread_local const ThreadArgs* own_record = nullptr;

// Whether this is a pin thread of the line that a later call took from it.
bool told_to_stop(const PinWatch& watch, int gpioNumber) {
  return own_record != nullptr && own_record->gpioNumber == gpioNumber && own_record != watch.record;
}

// Makes this attach or detach the only one under way for the pin, waiting
// for any other to end. False for a pin thread that was told to stop: its
// handler's calls for its own pin have no effect.
bool claim(PinWatch& watch, int gpioNumber) {
  pthread_mutex_lock(&watch_lock);
  while (watch.busy && !told_to_stop(watch, gpioNumber)) pthread_cond_wait(&watch_idle, &watch_lock);
  bool mine = !told_to_stop(watch, gpioNumber);
  if (mine) watch.busy = true;
  pthread_mutex_unlock(&watch_lock);
  return mine;
}

void release(PinWatch& watch, ThreadArgs* record) {
  pthread_mutex_lock(&watch_lock);
  watch.record = record;
  watch.busy = false;
  pthread_cond_broadcast(&watch_idle);
  pthread_mutex_unlock(&watch_lock);
}

// Stops the slot's thread, if it has one not yet reclaimed, and reclaims it.
// Another thread waits until it has ended, its handler call (if any) done;
// the thread itself, in its handler, ends when the handler returns.
void stop_thread(PinWatch& watch, pthread_t thread) {
  pthread_mutex_lock(&watch_lock);
  bool running = watch.record != nullptr;
  watch.record = nullptr;
  pthread_cond_broadcast(&watch_idle);  // a waiting handler of it gives up
  pthread_mutex_unlock(&watch_lock);
  if (!running) return;
  pthread_cancel(thread);
  if (pthread_equal(thread, pthread_self())) {
    pthread_detach(thread);
  } else {
    pthread_join(thread, nullptr);
  }
}

// A failure of a pin thread ends the process, unless the thread was told to
// stop: then it ends only itself.
[[noreturn]] void thread_failed(const char* what, int fd_to_close = -1) {
  pthread_testcancel();
  std::perror(what);
  if (fd_to_close >= 0) close(fd_to_close);
  std::exit(1);
}

// Holds off cancel requests to this thread for its lifetime: a handler call
// runs to its end, and so do attach and detach, which would otherwise leave
// their pin claimed for good.
class CancelHeldOff {
 public:
  CancelHeldOff() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &state_); }
  ~CancelHeldOff() { pthread_setcancelstate(state_, nullptr); }
  CancelHeldOff(const CancelHeldOff&) = delete;
  CancelHeldOff& operator=(const CancelHeldOff&) = delete;

 private:
  int state_ = PTHREAD_CANCEL_ENABLE;
};

// Starts a pin thread with every signal blocked; the caller's mask stays.
int start_pin_thread(pthread_t* thread, ThreadArgs* record) {
  sigset_t all, callers;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &callers);
  int error = pthread_create(thread, nullptr, threadFunction, record);
  pthread_sigmask(SIG_SETMASK, &callers, nullptr);
  return error;
}

// poll and read, tried again when a signal cut them short: a handler may
// still have unblocked signals on its own thread.
int poll_for_edge(pollfd* entry) {
  int ready;
  do {
    ready = poll(entry, 1, WAIT_FOREVER);
  } while (ready < 0 && errno == EINTR);
  return ready;
}

ssize_t read_value(int fd, char* value) {
  ssize_t got;
  do {
    got = read(fd, value, VALUE_READ_SIZE);
  } while (got < 0 && errno == EINTR);
  return got;
}

// A stop request that came during the handler call takes effect right after.
void call_handler(const ThreadArgs* record) {
  {
    CancelHeldOff held;
    record->handler();
  }
  pthread_testcancel();
}

// The kernel path's wait: the line's request reports each edge as an event,
// one handler call each. Edges the kernel's buffer could not hold are said,
// counted from the gap in the events' sequence numbers.
[[noreturn]] void wait_for_line_events(const ThreadArgs* record) {
  pollfd entry = {hwb::kernel_event_fd(record->gpioNumber), POLLIN, 0};
  for (;;) {
    if (poll_for_edge(&entry) < 0) thread_failed("Error waiting for interrupt\n");
    unsigned long lost = 0;
    int edges = hwb::kernel_take_edges(record->gpioNumber, &lost);
    if (edges < 0) thread_failed("Error reading interrupt file\n");
    if (lost != 0) {
      std::fprintf(stderr, "attachInterrupt: GPIO %d: %lu edges were lost in the kernel's buffer\n", record->gpioNumber,
                   lost);
    }
    for (int i = 0; i < edges; ++i) call_handler(record);
  }
}

// Exports the line and selects its edge; a control file that cannot be
// opened ends the process.
void select_edge_in_sysfs(int pin, int gpioNumber, Digivalue mode) {
  const int number = sysfs_number(gpioNumber);
  if (!write_number("export", number)) {
    std::fprintf(stderr, "Unable to export pin %d for interrupt\n", pin);
    std::exit(1);
  }
  // Give the kernel time to make the line's files.
  delay(1);

  if (needs_input_first(gpioNumber)) write_line_file(number, "direction", "in", 2);
  const EdgeWord& word = edge_word(mode);
  int refused = write_line_file(number, "edge", word.word, word.length);
  if (refused == NOT_OPENED) {
    std::fprintf(stderr, "Unable to set detection type on pin %d\n", pin);
    std::exit(1);
  }
  // The thread still starts, as it always has: without an edge it waits on.
  if (refused != 0) {
    std::fprintf(stderr, "attachInterrupt: the kernel refused edge \"%s\" on pin %d: %s\n", word.word, pin,
                 std::strerror(refused));
  }
}

}  // namespace

pthread_t* getThreadIdFromPin(int pin) {
  switch (pin) {
    case 2: return &idThread2;
    case 3: return &idThread3;
    case 4: return &idThread4;
    case 5: return &idThread5;
    case 6: return &idThread6;
    case 7: return &idThread7;
    case 8: return &idThread8;
    case 9: return &idThread9;
    case 10: return &idThread10;
    case 11: return &idThread11;
    case 12: return &idThread12;
    case 13: return &idThread13;
    default: return nullptr;  // no slot and no GPIO line
  }
}

void attachInterrupt(int pin, void (*handler)(void), Digivalue mode) {
  int gpioNumber = raspberryPinNumber(pin);
  pthread_t* slot = getThreadIdFromPin(pin);
  if (slot == nullptr) {
    std::fprintf(stderr, "attachInterrupt: board pin %d cannot be watched (pins 2 to 13 only)\n", pin);
    return;
  }
  CancelHeldOff held;
  PinWatch& watch = watches[pin];
  if (!claim(watch, gpioNumber)) return;

  auto* record = static_cast<ThreadArgs*>(std::malloc(sizeof(ThreadArgs)));
  if (record == nullptr) {
    std::fprintf(stderr, "attachInterrupt: no memory to watch pin %d\n", pin);
    release(watch, watch.record);
    return;
  }
  record->handler = handler;
  record->gpioNumber = gpioNumber;

  // The old thread goes first, so that no edge reaches its handler once the
  // new edge is set.
  stop_thread(watch, *slot);

  if (!hwb::kernel_path()) {
    select_edge_in_sysfs(pin, gpioNumber, mode);
  } else if (!hwb::kernel_watch_edges(pin, gpioNumber, mode)) {
    std::free(record);
    release(watch, nullptr);
    return;
  }

  pthread_t thread;
  int error = start_pin_thread(&thread, record);
  if (error != 0) {
    std::fprintf(stderr, "attachInterrupt: cannot start the thread that watches pin %d: %s\n", pin,
                 std::strerror(error));
    std::free(record);
    record = nullptr;
  } else {
    *slot = thread;
  }
  release(watch, record);
}

void detachInterrupt(int pin) {
  pthread_t* slot = getThreadIdFromPin(pin);
  if (slot == nullptr) {
    std::fprintf(stderr, "detachInterrupt: board pin %d cannot be watched (pins 2 to 13 only)\n", pin);
    return;
  }
  int gpioNumber = raspberryPinNumber(pin);
  CancelHeldOff held;
  PinWatch& watch = watches[pin];
  if (!claim(watch, gpioNumber)) return;
  // Stopped first: a thread that found its line unexported would fail.
  stop_thread(watch, *slot);
  if (hwb::kernel_path()) {
    hwb::kernel_stop_edges(gpioNumber);
  } else if (!write_number("unexport", sysfs_number(gpioNumber))) {
    std::fprintf(stderr, "Unable to unexport pin %d for interrupt\n", pin);
    std::exit(1);
  }
  release(watch, nullptr);
}

void* threadFunction(void* args) {
  auto* record = static_cast<ThreadArgs*>(args);
  own_record = record;
  pthread_cleanup_push(free_record, record);
  int gpioNumber = record->gpioNumber;
  if (hwb::kernel_path()) wait_for_line_events(record);

  char path[VALUE_PATH_SIZE];
  char value[VALUE_BUFFER_SIZE];
  std::memset(path, 0, sizeof path);
  std::memset(value, 0, sizeof value);
  std::snprintf(path, VALUE_PATH_BOUND, "%s/gpio%d/value", sysfs_gpio_path(), sysfs_number(gpioNumber));

  // Not cancelled inside open: the C library may then act on the request
  // after the file was opened, and the descriptor would be lost.
  int fd = -1;
  pthread_cleanup_push(close_value_file, &fd);
  {
    CancelHeldOff held;
    fd = open(path, O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) thread_failed(path);
  pollfd entry = {fd, POLLPRI, 0};

  // A value file reports an edge until it has been read once: this read
  // consumes that, and calls no handler.
  if (read_value(fd, value) < 0) thread_failed("Error reading interrupt file\n");

  for (;;) {
    std::memset(value, 0, sizeof value);
    lseek(fd, 0, SEEK_SET);
    if (poll_for_edge(&entry) < 0) thread_failed("Error waiting for interrupt\n", fd);
    if (read_value(fd, value) < 0) thread_failed("Error reading interrupt file\n");
    call_handler(record);
  }

  pthread_cleanup_pop(0);
  pthread_cleanup_pop(0);
  return nullptr;
}
