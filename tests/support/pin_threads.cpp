#include "pin_threads.h"

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "hwbridge.h"

extern "C" {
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
std::vector<PinThread*> pin_threads;  // kept for the whole run: handles stay in the slots
const SysfsEmulator* current_emulator = nullptr;
thread_local bool malloc_fails = false;

void mark_ended(void* tracked) { static_cast<PinThread*>(tracked)->ended = true; }

// Runs after the library's own clean-up steps, so "ended" means they are done.
void* tracked_start(void* p) {
  Start start = *static_cast<Start*>(p);
  delete static_cast<Start*>(p);
  void* result = nullptr;
  pthread_cleanup_push(mark_ended, start.tracked);
  result = start.routine(start.arg);
  pthread_cleanup_pop(1);
  return result;
}

size_t writes_so_far() { return current_emulator != nullptr ? current_emulator->writes().size() : 0; }

}  // namespace

}  // namespace hwbtest

extern "C" int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*),
                                     void* arg) {
  using namespace hwbtest;
  if (routine != threadFunction) return __real_pthread_create(thread, attr, routine, arg);
  auto* tracked = new PinThread;
  int result = __real_pthread_create(thread, attr, tracked_start, new Start{routine, arg, tracked});
  std::lock_guard<std::mutex> hold(watch_lock);
  tracked->handle = *thread;
  pin_threads.push_back(tracked);
  thread_events.push_back({ThreadEvent::Create, *thread, writes_so_far()});
  return result;
}

extern "C" int __wrap_pthread_cancel(pthread_t thread) {
  using namespace hwbtest;
  {
    std::lock_guard<std::mutex> hold(watch_lock);
    thread_events.push_back({ThreadEvent::Cancel, thread, writes_so_far()});
  }
  return __real_pthread_cancel(thread);
}

extern "C" void* __wrap_malloc(size_t size) {
  if (hwbtest::malloc_fails) {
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

bool wait_ended(pthread_t thread) {
  PinThread* tracked = nullptr;
  {
    std::lock_guard<std::mutex> hold(watch_lock);
    for (PinThread* t : pin_threads) {
      if (pthread_equal(t->handle, thread)) tracked = t;
    }
  }
  if (tracked == nullptr) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!tracked->ended) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

int end_pin_threads() {
  std::vector<PinThread*> threads;
  {
    std::lock_guard<std::mutex> hold(watch_lock);
    threads = pin_threads;
  }
  for (PinThread* t : threads) {
    if (!t->ended) __real_pthread_cancel(t->handle);
  }
  int left = 0;
  for (PinThread* t : threads) left += !wait_ended(t->handle);
  return left;
}

void fail_next_malloc(bool on) { malloc_fails = on; }

}  // namespace hwbtest
