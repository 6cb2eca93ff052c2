// SPDX-License-Identifier: MIT
// The sketch runner: the main of a program written the Arduino way, which
// defines setup() and loop() instead. The library is up before either runs
// (and before the program's globals are constructed); the program ends when
// it calls exit() or is stopped by a signal.
void setup();
void loop();

// A sketch may define serialEvent(), called between two loops while its
// Serial has bytes waiting. Both are weak: a program that has neither (one
// that includes only hwbridge.h) links without them.
void serialEvent() __attribute__((weak));
namespace hwb {
namespace arduino {
bool serial_event_due() __attribute__((weak));
}  // namespace arduino
}  // namespace hwb

int main() {
  setup();
  for (;;) {
    loop();
    if (serialEvent != nullptr && hwb::arduino::serial_event_due != nullptr && hwb::arduino::serial_event_due())
      serialEvent();
  }
}
