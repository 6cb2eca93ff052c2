// SPDX-License-Identifier: MIT
// The board's reaper: a process of its own that outlives the program and,
// once the program has ended however it ended (exit, _exit, a signal,
// SIGKILL, a crash, an exec), removes the files the board made and takes
// what the program wrote to the UART that nobody read yet into the trace.
#ifndef HWSIM_REAPER_H
#define HWSIM_REAPER_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace hwsim {

// Started once while the board comes up, after the trace is opened and
// before any thread of the board's runs; `trace` is the trace's descriptor
// (-1: none), which it keeps.
void start_reaper(int trace);

// Made by the reaper, so that it is the reaper's from the moment it is
// there: a directory from a mkdtemp template, removed once the program's
// image has ended (its exit or its exec); a FIFO at an absolute path, a
// setting's, which a program the process execs finds there and uses, so it
// goes once the process has ended. Each is removed then if it is still the
// file made. The name, or "" with errno set; the FIFO's errno, 0 when made.
// Without a reaper (it could not be started) the caller makes it.
bool has_reaper();
std::string reaper_make_dir(const char* pattern);
int reaper_make_fifo(const std::string& path);
// The board has removed `path` itself.
void forget(const std::string& path);

// The UART's pty master: what is left in it when the program's image has
// ended is read and handed to `log` (which logs it as uart_rx) in the reaper.
// So is what a child forked from the program writes once the program's
// process has ended, while the child still holds the line.
using UartLogger = void (*)(const uint8_t* data, size_t n);
void reap_uart(int master, UartLogger log);

// A page the program's process shares with the reaper: the bytes its UART
// reader has taken from the master and not yet logged (`size` 0: none).
// The reaper logs them first if the program ended in between.
constexpr size_t UART_IN_FLIGHT_MAX = 4096;
struct UartInFlight {
  std::atomic<uint32_t> size;
  uint8_t data[UART_IN_FLIGHT_MAX];
};
// nullptr without a reaper, and in a child the program forked: the page is
// the program's process's alone.
UartInFlight* uart_in_flight();

}  // namespace hwsim

#endif
