// SPDX-License-Identifier: MIT
// The sketch's Serial on the port that the library's SerialPi opens and
// closes; its bytes move here, without waiting where Arduino's do not.
#include "hwbridge/arduino/hardware_serial.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "arduino/port_format.h"
#include "hwbridge.h"

namespace hwb {
namespace arduino {

HardwareSerial Serial;

bool serial_event_due() { return Serial.available() > 0; }

int HardwareSerial::fd() const { return ::Serial.portFd; }

void HardwareSerial::begin(unsigned long baud, uint8_t config) {
  end();
  ::Serial.begin(static_cast<int>(baud));
  if (!set_port_format(fd(), baud, config))
    std::fprintf(stderr, "Serial.begin: the port takes no rate of %lu baud\n", baud);
  open_ = true;
}

void HardwareSerial::end() {
  if (!open_) return;
  open_ = false;
  held_ = -1;
  ::Serial.end();
}

int HardwareSerial::available() {
  if (!open_) return 0;
  int count = 0;
  if (ioctl(fd(), FIONREAD, &count) < 0) count = 0;
  return count + (held_ >= 0 ? 1 : 0);
}

int HardwareSerial::read() {
  int byte = peek();
  held_ = -1;
  return byte;
}

int HardwareSerial::peek() {
  if (held_ >= 0 || available() == 0) return held_;
  unsigned char byte;
  if (::read(fd(), &byte, 1) == 1) held_ = byte;
  return held_;
}

int HardwareSerial::availableForWrite() {
  int queued = 0;
  if (!open_ || ioctl(fd(), TIOCOUTQ, &queued) < 0) return 0;
  int room = SERIAL_TX_BUFFER_SIZE - 1 - queued;
  return room > 0 ? room : 0;
}

void HardwareSerial::flush() {
  if (open_) tcdrain(fd());
}

size_t HardwareSerial::write(uint8_t byte) { return write(&byte, 1); }

size_t HardwareSerial::write(const uint8_t* buffer, size_t size) {
  if (!open_ || size == 0) return 0;
  ::Serial.write(reinterpret_cast<char*>(const_cast<uint8_t*>(buffer)), static_cast<int>(size));
  return size;
}

// Until a byte comes or the time is up; a port not begun only lets the
// time pass.
void HardwareSerial::awaitInput(unsigned long ms) {
  pollfd port = {open_ ? fd() : -1, POLLIN, 0};
  poll(&port, 1, ms > INT_MAX ? INT_MAX : static_cast<int>(ms));
}

}  // namespace arduino
}  // namespace hwb
