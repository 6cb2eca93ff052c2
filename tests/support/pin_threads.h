// SPDX-License-Identifier: MIT
// Watches the library's pin threads from a test linked with
// --wrap=pthread_create,--wrap=pthread_cancel,--wrap=malloc: the order of
// thread starts, cancel requests and ends, and what the sysfs emulator had
// logged when each came. Can also make one allocation or thread start fail.
#ifndef HWBRIDGE_TEST_PIN_THREADS_H
#define HWBRIDGE_TEST_PIN_THREADS_H

#include <pthread.h>

#include <cstddef>
#include <ostream>
#include <vector>

#include "sysfs_emulator.h"

namespace hwbtest {

struct ThreadEvent {
  enum Kind { Create, Cancel, Ended } kind;  // Ended: the thread's clean-up steps are done
  pthread_t thread;
  size_t writes_so_far;  // emulator writes logged when it happened
  bool operator==(const ThreadEvent& o) const { return kind == o.kind && pthread_equal(thread, o.thread); }
  friend void PrintTo(const ThreadEvent& e, std::ostream* os) {
    static const char* const names[] = {"create ", "cancel ", "ended "};
    *os << names[e.kind] << e.thread;
  }
};

// The emulator whose writes are counted from now on; nullptr for none.
void count_writes_of(const SysfsEmulator* emulator);

// The starts and cancels since the last call.
std::vector<ThreadEvent> take_thread_events();

// Whether, within 10 s, exactly `count` pin threads are left running.
bool wait_running(size_t count);

// Cancels every pin thread still running and waits for them: the number
// that did not end.
int end_pin_threads();

// The next allocation of this thread fails while `on`.
void fail_next_malloc(bool on);

// The next start of a pin thread fails with `error` (0: none fails).
void fail_next_thread_start(int error);

}  // namespace hwbtest

#endif
