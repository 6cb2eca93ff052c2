// SPDX-License-Identifier: MIT
// A program that ends as its argument says, right after it wrote to the
// UART, for what the board leaves behind:
//
//   ending_child HOW
//
// It watches board pin 2 (so that the board's sysfs server starts), prints
// the sysfs directory, the device-tree directory and serial0 (empty lines on
// the default board), writes "bye\r\n" to the UART and ends at once: `exit`,
// `_exit`, `term` or `kill` (the signal raised), `abort`, or `exec` of
// /bin/true.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hwbridge.h"
#include "hwsim/virtual_board.h"

namespace {
void ignore() {}
}  // namespace

int main(int argc, char** argv) {
  const char* how = argc > 1 ? argv[1] : "";
  pinMode(2, PINMODE_INPUT);
  attachInterrupt(2, ignore, DIGI_BOTH);
  std::printf("%s\n%s\n%s\n", hwsim::sysfs_gpio_dir(), hwsim::device_tree_dir(), hwsim::serial_alias());
  std::fflush(stdout);
  Serial.begin(115200);
  Serial.print("bye\r\n");
  if (std::strcmp(how, "_exit") == 0) _exit(0);
  if (std::strcmp(how, "term") == 0) raise(SIGTERM);
  if (std::strcmp(how, "kill") == 0) raise(SIGKILL);
  if (std::strcmp(how, "abort") == 0) std::abort();
  if (std::strcmp(how, "exec") == 0) execl("/bin/true", "true", static_cast<char*>(nullptr));
  return 0;
}
