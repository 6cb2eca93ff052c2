// SPDX-License-Identifier: MIT
// Blinks the built-in LED without delay(): each loop looks at the clock and
// turns the LED over once the interval has passed, free to do other work in
// between. It stops after ten changes.
const int ledPin = LED_BUILTIN;
const long interval = 100;  // ms

int ledState = LOW;
unsigned long previousMillis = 0;
int changes = 0;

void setup() { pinMode(ledPin, OUTPUT); }

void loop() {
  unsigned long currentMillis = millis();
  if (currentMillis - previousMillis >= interval) {
    previousMillis = currentMillis;
    ledState = (ledState == LOW) ? HIGH : LOW;
    digitalWrite(ledPin, ledState);
    if (++changes == 10) exit(0);
  }
}
