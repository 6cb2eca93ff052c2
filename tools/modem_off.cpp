// modem_off: makes sure the GSM modem on the UART is switched off.
//
// Probes the modem with "AT" and counts any byte that comes back as an
// answer. No answer to the first probe: pulse the reset line. A byte
// waiting after the second probe: the modem runs, so press the power key.
#include <cstdio>

#include "hwbridge.h"

int resetModulePin = 9;  // board pin wired to the modem's reset line
int onModulePin = 8;     // board pin wired to the modem's power key

// Each word goes out as it happens, also when standard output is a pipe.
void say(const char* word) {
  std::puts(word);
  std::fflush(stdout);
}

void resetModule() {
  digitalWrite(resetModulePin, 1);
  delay(500);
  digitalWrite(resetModulePin, 0);
  delay(100);
}

void switchModuleOff() {
  digitalWrite(onModulePin, 1);
  delay(2000);
  digitalWrite(onModulePin, 0);
}

int main() {
  Serial.begin(115200);
  delay(2000);

  pinMode(resetModulePin, PINMODE_OUTPUT);
  pinMode(onModulePin, PINMODE_OUTPUT);

  // Whatever the modem said before now (boot messages, noise) is no answer.
  Serial.flush();
  say("zero");

  Serial.print("AT");
  delay(1000);
  if (Serial.available() == 0) {
    say("uno");
    resetModule();
    delay(2000);
  }

  // Nothing is read back, so an answer to the first probe still counts here.
  Serial.print("AT");
  delay(1000);
  if (Serial.available() > 0) {
    say("due");
    switchModuleOff();
  }
  return 0;
}
