// SPDX-License-Identifier: MIT
// Signals that interrupt system calls: SIGALRM to the calling thread at a
// fixed period, caught by a handler installed without SA_RESTART, so a call
// cut short returns EINTR. Aimed at one thread, so that no other thread of
// the process (a peer of the virtual board) takes them instead.
#ifndef HWBRIDGE_TEST_ALARM_TIMER_H
#define HWBRIDGE_TEST_ALARM_TIMER_H

#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace hwbtest {

class AlarmTimer {
 public:
  explicit AlarmTimer(long period_us) {
    count() = 0;
    struct sigaction sa {};
    sa.sa_handler = [](int) { ++count(); };
    sigaction(SIGALRM, &sa, &old_);
    sigevent ev{};
    ev.sigev_notify = SIGEV_THREAD_ID;
    ev.sigev_signo = SIGALRM;
    ev._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
    timer_create(CLOCK_MONOTONIC, &ev, &timer_);
    itimerspec every{{period_us / 1000000, period_us % 1000000 * 1000},
                     {period_us / 1000000, period_us % 1000000 * 1000}};
    timer_settime(timer_, 0, &every, nullptr);
  }
  ~AlarmTimer() {
    timer_delete(timer_);
    sigaction(SIGALRM, &old_, nullptr);
  }
  AlarmTimer(const AlarmTimer&) = delete;
  AlarmTimer& operator=(const AlarmTimer&) = delete;

  // Signals caught since the timer started.
  static int caught() { return count().load(); }

 private:
  static std::atomic<int>& count() {
    static std::atomic<int> n{0};
    return n;
  }
  timer_t timer_{};
  struct sigaction old_ {};
};

}  // namespace hwbtest

#endif
