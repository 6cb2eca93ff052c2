// SPDX-License-Identifier: MIT
// A button counted by a pin-change handler while the sketch has
// interrupts off for a while: the presses wait, then are all counted.
volatile int presses = 0;

void onPress() { presses = presses + 1; }

void setup() {
  Serial.begin(9600);
  pinMode(2, INPUT_PULLUP);
  noInterrupts();
  attachInterrupt(0, onPress, RISING);  // an Uno's INT0: pin 2
  delay(1000);
  int seen = presses;
  interrupts();
  Serial.print("with interrupts off ");
  Serial.println(seen);
  for (unsigned long start = millis(); counted() < 3 && millis() - start < 20000;) delay(10);
  detachInterrupt(digitalPinToInterrupt(2));
  Serial.print("after ");
  Serial.println(counted());
  exit(0);
}

void loop() {}

// Read with interrupts off, as a count shared with a handler wants.
int counted() {
  noInterrupts();
  int n = presses;
  interrupts();
  return n;
}
