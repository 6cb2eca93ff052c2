// Watches the library's pin threads from a test linked with
// --wrap=pthread_create,--wrap=pthread_cancel,--wrap=malloc: the order of
// thread starts and cancel requests, what the sysfs emulator had logged when
// each came, and when each pin thread has really ended. Can also make one
// allocation fail.
#ifndef HWBRIDGE_TEST_PIN_THREADS_H
#define HWBRIDGE_TEST_PIN_THREADS_H

#include <pthread.h>

#include <cstddef>
#include <ostream>
#include <vector>

#include "sysfs_emulator.h"

namespace hwbtest {

struct ThreadEvent {
  enum Kind { Create, Cancel } kind;
  pthread_t thread;
  size_t writes_so_far;  // emulator writes logged when it happened
  bool operator==(const ThreadEvent& o) const { return kind == o.kind && pthread_equal(thread, o.thread); }
  friend void PrintTo(const ThreadEvent& e, std::ostream* os) {
    *os << (e.kind == Create ? "create " : "cancel ") << e.thread;
  }
};

// The emulator whose writes are counted from now on; nullptr for none.
void count_writes_of(const SysfsEmulator* emulator);

// The starts and cancels since the last call.
std::vector<ThreadEvent> take_thread_events();

// Whether that pin thread ends within 10 s (its clean-up steps done).
bool wait_ended(pthread_t thread);

// Cancels every pin thread still running and waits for them: the number
// that did not end.
int end_pin_threads();

// The next allocation of this thread fails while `on`.
void fail_next_malloc(bool on);

}  // namespace hwbtest

#endif
