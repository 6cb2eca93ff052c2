// SPDX-License-Identifier: MIT
// A program linked with the virtual board for tests that need a process of
// their own: start-up, messages and exit statuses. It prints "main" first, so
// a test can tell whether main was reached.
#include <signal.h>
#include <sys/time.h>

#include <cstdio>
#include <cstring>

#include "hwbridge.h"
#include "hwsim/test_api.h"

namespace {

void ignore(int) {}

}  // namespace

int main(int argc, char** argv) {
  std::printf("main\n");
  const char* action = argc > 1 ? argv[1] : "";

  if (std::strcmp(action, "rev") == 0) {
    std::printf("rev=%d pin8=%d bsc0=%#x board_pin8=%d\n", getBoardRev(), raspberryPinNumber(8),
                static_cast<unsigned>(bsc0.physAddr), hwsim::test::board_pin_line(8));
  } else if (std::strcmp(action, "rev-after-rewrite") == 0 && argc > 2) {
    // The revision is read once: a changed file is not read again.
    std::FILE* f = std::fopen(argv[2], "w");
    std::fputs("Revision\t: 0002\n", f);
    std::fclose(f);
    std::printf("rev=%d\n", getBoardRev());
  } else if (std::strcmp(action, "interrupted-sleep") == 0) {
    // A program's 1 ms timer, as it would have one, through both waits.
    struct sigaction sa {};
    sa.sa_handler = ignore;  // no SA_RESTART: the sleeps return EINTR
    sigaction(SIGALRM, &sa, nullptr);
    struct itimerval every_ms {};
    every_ms.it_interval.tv_usec = 1000;
    every_ms.it_value.tv_usec = 1000;
    setitimer(ITIMER_REAL, &every_ms, nullptr);
    delayMicroseconds(200000);
    delay(200);
    std::printf("slept\n");
  } else if (std::strcmp(action, "pin8-output") == 0) {
    bcm2835_peri_write_nb(gpio.regs + 2, 0xFFFFFFFF);
    pinMode(8, PINMODE_INPUT);
    std::printf("line=%d gpfsel2=%#010x\n", raspberryPinNumber(8), bcm2835_peri_read_nb(gpio.regs + 2));
    pinMode(8, PINMODE_OUTPUT);
    std::printf("line=%d gpfsel2=%#010x\n", raspberryPinNumber(8), bcm2835_peri_read_nb(gpio.regs + 2));
  }
  return 0;
}
