// SPDX-License-Identifier: MIT
// Serial input the Arduino way: serialEvent() between loops, numbers and
// text parsed within a time-out, and raw bytes out.
bool done = false;

void setup() {
  Serial.begin(4800);
  while (!Serial) {
  }
  Serial.setTimeout(300);
  Serial.println(Serial.read());  // nothing has come yet: -1 at once
}

void loop() {
  if (!done) return;
  const uint8_t raw[] = {1, 0, 2};
  Serial.write(raw, sizeof raw);
  Serial.write(0);
  Serial.flush();
  exit(0);
}

// A number, a value with a point and a line; then a number that nothing
// follows, which the time-out ends.
void serialEvent() {
  long number = Serial.parseInt();
  float value = Serial.parseFloat();
  Serial.read();  // the blank after it
  String line = Serial.readStringUntil('\n');
  char word[8] = {};
  size_t length = Serial.readBytesUntil(';', word, sizeof word - 1);
  bool found = Serial.find("go");
  unsigned long before = millis();
  long last = Serial.parseInt();
  unsigned long waited = millis() - before;
  Serial.print(number);
  Serial.print(' ');
  Serial.print(static_cast<long>(value * 100));
  Serial.print(" [");
  Serial.print(line);
  Serial.print("] ");
  Serial.print(word);
  Serial.print(' ');
  Serial.print(length);
  Serial.print(found ? " found " : " missing ");
  Serial.print(last);
  Serial.println(waited >= 300 ? " after the time-out" : " too early");
  done = true;
}
