// SPDX-License-Identifier: MIT
// Counts the presses of a button between pin 2 and ground in an interrupt
// routine; loop() reports each new count.
const byte buttonPin = 2;
volatile unsigned int presses = 0;
unsigned int reported = 0;

void countPress() { presses++; }

void setup() {
  Serial.begin(115200);
  pinMode(buttonPin, INPUT_PULLUP);
  attachInterrupt(digitalPinToInterrupt(buttonPin), countPress, FALLING);
}

void loop() {
  noInterrupts();
  unsigned int now = presses;
  interrupts();
  if (now != reported) {
    reported = now;
    Serial.print("presses: ");
    Serial.println(reported);
  }
  if (reported >= 3 || millis() > 10000) {
    detachInterrupt(digitalPinToInterrupt(buttonPin));
    exit(0);
  }
}
