// SPDX-License-Identifier: MIT
// A push button on pin 2 (pressed is HIGH, a pull-down resistor holds it
// low) turns the LED on pin 13 on and off. The contacts bounce, so a new
// level counts only once it has held for debounceDelay.
const int buttonPin = 2;
const int ledPin = 13;
const unsigned long debounceDelay = 50;

int ledState = LOW;
int buttonState = LOW;
int lastReading = LOW;
unsigned long lastChange = 0;
int presses = 0;

void setup() {
  Serial.begin(9600);
  pinMode(buttonPin, INPUT);
  pinMode(ledPin, OUTPUT);
  digitalWrite(ledPin, ledState);
}

void loop() {
  int reading = digitalRead(buttonPin);
  if (reading != lastReading) lastChange = millis();
  lastReading = reading;

  if (millis() - lastChange > debounceDelay && reading != buttonState) {
    buttonState = reading;
    if (buttonState == HIGH) {
      ledState = !ledState;
      digitalWrite(ledPin, ledState);
      Serial.print("press ");
      Serial.print(++presses);
      Serial.print(", LED ");
      Serial.println(ledState ? "on" : "off");
    }
  }
  if (millis() > 2500) exit(0);
}
