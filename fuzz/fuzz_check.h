// SPDX-License-Identifier: MIT
// A failed check inside a harness: where, and then abort so that the fuzzer
// keeps the input as a finding. And a child's exit status kept from libFuzzer.
#ifndef FUZZ_CHECK_H
#define FUZZ_CHECK_H

#include <errno.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

// In a child forked to watch the code under test end the process: libFuzzer
// turns any exit during a run into a finding of its own status, so a handler
// that runs before its one ends the child with the status exit was given.
inline void keep_exit_status() {
  on_exit([](int status, void*) { _exit(status); }, nullptr);
}

// waitpid through the signals libFuzzer's own timer sends.
inline bool wait_for(pid_t child, int* status) {
  pid_t r;
  while ((r = waitpid(child, status, 0)) < 0 && errno == EINTR) {
  }
  return r == child;
}

#endif
