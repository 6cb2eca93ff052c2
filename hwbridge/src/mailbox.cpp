// SPDX-License-Identifier: MIT
#include "mailbox.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "device_paths.h"

namespace hwb {

namespace {

// The property interface: a message of 32-bit words, its size and a code
// (0: a request; 0x80000000 in the answer: done), then tags, each an id, the
// size of its value buffer, a code (bit 31 set in the answer) and the
// buffer, then an end tag of 0.
constexpr unsigned long IOCTL_MBOX_PROPERTY = _IOWR(100, 0, char*);
constexpr uint32_t REQUEST = 0;
constexpr uint32_t DONE = 0x80000000;
constexpr uint32_t TAG_GET_CLOCK_RATE = 0x00030002;  // buffer: clock id, then rate in Hz
constexpr uint32_t CLOCK_CORE = 4;
constexpr uint32_t END_TAG = 0;

}  // namespace

bool firmware_core_clock_hz(uint32_t* hz) {
  alignas(16)
      uint32_t message[] = {8 * sizeof(uint32_t), REQUEST, TAG_GET_CLOCK_RATE, 8, REQUEST, CLOCK_CORE, 0, END_TAG};
  int fd = open(vcio_path(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  bool answered = ioctl(fd, IOCTL_MBOX_PROPERTY, message) == 0 && message[1] == DONE && (message[4] & DONE) != 0 &&
                  message[5] == CLOCK_CORE && message[6] != 0;
  close(fd);
  if (answered) *hz = message[6];
  return answered;
}

}  // namespace hwb
