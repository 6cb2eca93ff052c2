// SPDX-License-Identifier: MIT
#include "pin_threads.h"

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "hwbridge.h"

extern "C" {
// Stands between the program and pthread_create, pthread_cancel and malloc, logging thread starts,
// cancels and ends and failing one call on request. A thread that runs threadFunction is started
// through tracked_start, whose clean-up handler logs the end and sets the flag the waiting
// functions look at. watch_lock guards the event log, the thread list and the emulator pointer;
// the flags and the start error are atomic, as they are also used without it.
int __real_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
int __real_pthread_cancel(pthread_t);
void* __real_malloc(size_t);
}

namespace hwbtest {

namespace {

struct PinThread {
  pthread_t handle{};
  std::atomic<bool> ended{false};
};

struct Start {
  void* (*routine)(void*);
  void* arg;
  PinThread* tracked;
};

std::mutex watch_lock;
std::vector<ThreadEvent> thread_events;
// Kept for the whole run. A handle names a thread only until the thread is
// reclaimed, after which a new one may get it: each start is its own entry.
std::vector<PinThread*> pin_threads;
const SysfsEmulator* current_emulator = nullptr;
thread_local bool malloc_fails = false;
std::atomic<int> thread_start_error{0};

// Callers hold watch_lock, since the emulator pointer is read here.
size_t writes_so_far() { return current_emulator != nullptr ? current_emulator->writes().size() : 0; }

void mark_ended(void* p) {
  auto* tracked = static_cast<PinThread*>(p);
  std::lock_guard<std::mutex> hold(watch_lock);
  thread_events.push_back({ThreadEvent::Ended, tracked->handle, writes_so_far()});
  tracked->ended = true;
}

// Runs after the library's own clean-up steps, so "ended" means they are done.
void* tracked_start(void* p) {
  // Copied and freed before the routine runs, because a cancelled thread never comes back here to
  // free it.
  Start start = *static_cast<Start*>(p);
  delete static_cast<Start*>(p);
  void* result = nullptr;
  pthread_cleanup_push(mark_ended, start.tracked);
  result = start.routine(start.arg);
  // The 1 runs the handler on a plain return too; cancellation and pthread_exit run it by
  // themselves, so each way out logs one end.
  pthread_cleanup_pop(1);
  return result;
}

size_t running() {
  std::lock_guard<std::mutex> hold(watch_lock);
  size_t count = 0;
  for (const PinThread* t : pin_threads) count += !t->ended;
  return count;
}

bool wait_until(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace

}  // namespace hwbtest

extern "C" int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*),
                                     void* arg) {
  using namespace hwbtest;
  if (routine != threadFunction) return __real_pthread_create(thread, attr, routine, arg);
  // The exchange takes the error and clears it in one step: with EAGAIN set, one pin thread start
  // returns EAGAIN and the next goes through.
  if (int error = thread_start_error.exchange(0); error != 0) return error;
  auto* tracked = new PinThread;
  // Held until the handle is known: the thread may end at once and log it.
  std::lock_guard<std::mutex> hold(watch_lock);
  auto* start = new Start{routine, arg, tracked};
  int result = __real_pthread_create(thread, attr, tracked_start, start);
  if (result != 0) {
    // Only a started thread frees its Start, so a failed start must do it here.
    delete start;
    delete tracked;
    return result;
  }
  tracked->handle = *thread;
  pin_threads.push_back(tracked);
  thread_events.push_back({ThreadEvent::Create, *thread, writes_so_far()});
  return result;
}

extern "C" int __wrap_pthread_cancel(pthread_t thread) {
  using namespace hwbtest;
  {
    std::lock_guard<std::mutex> hold(watch_lock);
    // Logged before the request goes out, so this entry precedes the Ended it leads to.
    thread_events.push_back({ThreadEvent::Cancel, thread, writes_so_far()});
  }
  return __real_pthread_cancel(thread);
}

extern "C" void* __wrap_malloc(size_t size) {
  if (hwbtest::malloc_fails) {
    // Cleared on use, so one allocation fails; the flag is per thread and leaves other threads'
    // allocations alone.
    hwbtest::malloc_fails = false;
    return nullptr;
  }
  return __real_malloc(size);
}

namespace hwbtest {

void count_writes_of(const SysfsEmulator* emulator) {
  std::lock_guard<std::mutex> hold(watch_lock);
  current_emulator = emulator;
}

std::vector<ThreadEvent> take_thread_events() {
  std::lock_guard<std::mutex> hold(watch_lock);
  std::vector<ThreadEvent> events;
  events.swap(thread_events);
  return events;
}

bool wait_running(size_t count) {
  return wait_until([count] { return running() == count; });
}

int end_pin_threads() {
  std::vector<PinThread*> threads;
  {
    std::lock_guard<std::mutex> hold(watch_lock);
    // Waiting on a copy leaves the lock free: mark_ended needs it, and no thread could end while
    // it was held.
    threads = pin_threads;
  }
  for (PinThread* t : threads) {
    // Calls the real function, so these cancels stay out of the event log.
    if (!t->ended) __real_pthread_cancel(t->handle);
  }
  int left = 0;
  for (PinThread* t : threads) left += !wait_until([t] { return t->ended.load(); });
  return left;
}

void fail_next_malloc(bool on) { malloc_fails = on; }

void fail_next_thread_start(int error) { thread_start_error = error; }

}  // namespace hwbtest
