// SPDX-License-Identifier: MIT
// A program that forks and returns from main, leaving its child to go on
// with the board it shares:
//
//   fork_child control   watches board pin 2 (the board's sysfs server
//                        starts) and prints the sysfs directory; the child,
//                        once the program has ended, writes "18=1" to the
//                        directory's .control, prints "control=ok" or
//                        "control=ERRNO" (its name) and waits for a line on
//                        standard input
//   fork_child print     opens the serial port; the child, once the program
//                        has ended, prints 100 KB on it, then "printed"
//
// Both print "child=PID" once the child is there.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "hwbridge.h"
#include "hwsim/virtual_board.h"

namespace {

void nothing() {}

void write_control(const std::string& dir) {
  int fd = open((dir + "/.control").c_str(), O_WRONLY | O_CLOEXEC);
  const char item[] = "18=1\n";
  bool ok = fd >= 0 && write(fd, item, sizeof item - 1) == sizeof item - 1;
  std::printf("control=%s\n", ok ? "ok" : strerrorname_np(errno));
  if (fd >= 0) close(fd);
  char line[16];
  std::fgets(line, sizeof line, stdin);
}

void print_100k() {
  char text[1024];
  std::memset(text, 'x', sizeof text - 2);
  text[sizeof text - 2] = '\n';
  text[sizeof text - 1] = '\0';
  for (int i = 0; i < 100; ++i) Serial.print(text);
  std::printf("printed\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  bool control = argc > 1 && std::strcmp(argv[1], "control") == 0;
  std::string dir;
  if (control) {
    pinMode(2, PINMODE_INPUT);
    attachInterrupt(2, nothing, DIGI_BOTH);
    dir = hwsim::sysfs_gpio_dir();
    std::printf("%s\n", dir.c_str());
  } else {
    Serial.begin(115200);
  }
  pid_t program = getpid();
  pid_t child = fork();
  if (child < 0) return 3;
  if (child > 0) {
    std::printf("child=%d\n", child);
    return 0;
  }
  while (getppid() == program) usleep(1000);
  if (control) {
    write_control(dir);
  } else {
    print_100k();
  }
  return 0;
}
