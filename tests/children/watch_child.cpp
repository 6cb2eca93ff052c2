// SPDX-License-Identifier: MIT
// A program with a log file of its own that watches board pin 2, then drives
// it, each step at its caller's word:
//
//   watch_child N
//
// A global opens run.log in the working directory as the program starts,
// truncating it, as a program's own log would. main writes "main" there,
// watches pin 2 (both edges), prints the sysfs directory and waits for a line
// on standard input. Then it prints "calls=C level=L" (the handler's calls so
// far, digitalRead of pin 2), makes pin 2 an output, writes it N times (high,
// low, high, ...), writes "toggled N" to run.log and standard output, and at
// the next line prints "calls=C level=L" again and returns.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "hwbridge.h"
#include "hwsim/virtual_board.h"

namespace {

std::FILE* const run_log = std::fopen("run.log", "w");

std::atomic<int> calls{0};
void count() { ++calls; }

bool next_line() {
  char line[16];
  return std::fgets(line, sizeof line, stdin) != nullptr;
}

void print_calls() {
  std::printf("calls=%d level=%d\n", calls.load(), digitalRead(2));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  long n = argc > 1 ? std::atol(argv[1]) : 0;
  if (run_log == nullptr) return 3;
  std::fputs("main\n", run_log);
  std::fflush(run_log);
  pinMode(2, PINMODE_INPUT);
  attachInterrupt(2, count, DIGI_BOTH);
  std::printf("%s\n", hwsim::sysfs_gpio_dir());
  std::fflush(stdout);
  if (!next_line()) return 4;
  print_calls();
  pinMode(2, PINMODE_OUTPUT);
  for (long i = 0; i < n; ++i) digitalWrite(2, i % 2 == 0 ? 1 : 0);
  std::fprintf(run_log, "toggled %ld\n", n);
  std::fclose(run_log);
  std::printf("toggled %ld\n", n);
  std::fflush(stdout);
  if (!next_line()) return 4;
  print_calls();
  return 0;
}
