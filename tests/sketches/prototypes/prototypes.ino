// SPDX-License-Identifier: MIT
// What the declarations made for a sketch must get right: calls above the
// definitions, a function in the sketch's second file, braces in comments,
// texts and characters, members and templates, and what is left to the
// sketch to declare itself.
/* void notAFunction() { */
const char* banner = "int fake() {";  // void alsoFake() {
const char brace = '{';

struct Counter {
  int count = 0;
  void add(int n) { count += n; }
  int total() const;
};

int scaled(int value, int factor = 10);  // default arguments: declared here

void setup() {
  Serial.begin(9600);
  Counter c;
  c.add(twice(3));
  c.add(scaled(2));
  Serial.print(c.total());
  Serial.print(' ');
  Serial.print(fromTheOtherFile());
  Serial.print(' ');
  Serial.print(banner);
  Serial.println(brace);
  exit(0);
}

void loop() {}

int Counter::total() const { return count; }

template <typename T>
T twice(T value) {
  return value * 2;
}

int scaled(int value, int factor) { return value * factor; }
