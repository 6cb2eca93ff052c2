// SPDX-License-Identifier: MIT
// modem_off: makes sure the GSM modem on the UART is switched off.
//
// Probes the modem with "AT" and counts any byte that comes back as an
// answer. No answer to the first probe: pulse the reset line. A byte
// waiting after the second probe: the modem runs, so press the power key.
#include "hwbridge.h"
#include "modem.h"

// The power-key press under this tool's own name.
static void switchModuleOff() { pressPowerKey(); }

int main() {
  Serial.begin(115200);
  delay(2000);

  pinMode(resetModulePin, PINMODE_OUTPUT);
  pinMode(onModulePin, PINMODE_OUTPUT);

  // Whatever the modem said before now (boot messages, noise) is no answer.
  Serial.flush();
  say("zero");

  if (!modemAnswers()) {
    say("uno");
    resetModule();
    delay(2000);
  }

  // Nothing is read back, so an answer to the first probe still counts here.
  if (modemAnswers()) {
    say("due");
    switchModuleOff();
  }
  return 0;
}
