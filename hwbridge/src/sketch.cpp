// SPDX-License-Identifier: MIT
// The sketch runner: the main of a program written the Arduino way, which
// defines setup() and loop() instead. The library is up before either runs
// (and before the program's globals are constructed); the program ends when
// it calls exit() or is stopped by a signal.
void setup();
void loop();

int main() {
  setup();
  for (;;) loop();
}
