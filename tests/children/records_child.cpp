// SPDX-License-Identifier: MIT
// A program for the board's records, the trace and the waveform:
//
//   records_child wait   pulls board pin 11 down, waits for it to read high, prints
//                        "main goes on", then writes to a pipe of its own
//                        whose reader is gone: it ends by its own SIGPIPE.
//   records_child spi N  2N like one-byte SPI transfers at the slowest clock
//                        (divider 65536, 2.5 ms each on the bus), prints how
//                        much its resident memory grew in the last N, in KiB,
//                        and ends with _exit, leaving the bits ahead unwritten.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hwbridge.h"

// Under AddressSanitizer, memory freed goes to its quarantine, not back to
// be reused: the growth measured would be the quarantine's.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=0"; }

namespace {

long resident_kib() {
  long pages = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr || std::fscanf(f, "%ld %ld", &pages, &resident) != 2) std::abort();
  std::fclose(f);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "wait") == 0) {
    pinMode(11, INPUT_PULLDOWN);  // a first event in the trace, the level left low
    while (digitalRead(11) == 0) delay(1);
    std::printf("main goes on\n");
    std::fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0) return 1;
    close(fds[0]);
    (void)!write(fds[1], "x", 1);
    return 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "spi") == 0) {
    long n = std::atol(argv[2]);
    SPI.begin();
    SPI.setClockDivider(0);
    for (long i = 0; i < n; ++i) SPI.transfer(0x5A);
    long before = resident_kib();  // what the first N left, and all that warms up
    for (long i = 0; i < n; ++i) SPI.transfer(0x5A);
    std::printf("grew=%ld\n", resident_kib() - before);
    std::fflush(stdout);
    _exit(0);
  }
  return 2;
}
