// SPDX-License-Identifier: MIT
// A button on board pin 2, pressed from outside the program (the board's
// stimulus or control FIFO), and the serial port listening:
//
//   button_child MS [dir | pause AT FOR]
//
// watches both edges and polls digitalRead for MS milliseconds since start,
// then prints "calls=N levels=L serial=S": the handler's calls, each level
// digitalRead showed in turn (starting with the first), the bytes received.
// With `dir`, it first prints the sysfs directory, once the pin is watched.
// With `pause`, the whole process is stopped at AT ms for FOR ms, as on a
// machine too busy to run it.
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hwbridge.h"
#include "hwsim/virtual_board.h"

namespace {

std::atomic<int> calls{0};
void count() { ++calls; }

// Stopped by SIGSTOP, continued by a child: a forked copy of a process with
// threads makes no call but the async-signal-safe ones.
void pause_for(int ms) {
  pid_t self = getpid();
  pid_t waker = fork();
  if (waker == 0) {
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
    kill(self, SIGCONT);
    _exit(0);
  }
  kill(self, SIGSTOP);
  waitpid(waker, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  int ms = argc > 1 ? std::atoi(argv[1]) : 0;
  Serial.begin(115200);
  pinMode(2, PINMODE_INPUT);
  attachInterrupt(2, count, DIGI_BOTH);
  if (argc > 2 && std::string(argv[2]) == "dir") {
    std::printf("%s\n", hwsim::sysfs_gpio_dir());
    std::fflush(stdout);
  }
  bool pause = argc > 4 && std::string(argv[2]) == "pause";
  int pause_at = pause ? std::atoi(argv[3]) : 0;
  std::string levels(1, static_cast<char>('0' + digitalRead(2)));
  while (millis() < ms) {
    if (pause && millis() >= pause_at) {
      pause = false;
      pause_for(std::atoi(argv[4]));
    }
    char level = static_cast<char>('0' + digitalRead(2));
    if (level != levels.back()) levels += level;
    delay(1);
  }
  std::string serial;
  while (Serial.available() > 0) serial += static_cast<char>(Serial.read());
  std::printf("calls=%d levels=%s serial=%s\n", calls.load(), levels.c_str(), serial.c_str());
  return 0;
}
