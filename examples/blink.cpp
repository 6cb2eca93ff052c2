// Blinks board pin 9 three times: 200 ms high, 200 ms low.
#include <cstdio>

#include "hwbridge.h"

int main() {
  const int pin = 9;
  pinMode(pin, PINMODE_OUTPUT);
  for (int i = 0; i < 3; ++i) {
    digitalWrite(pin, 1);
    delay(200);
    digitalWrite(pin, 0);
    delay(200);
  }
  std::printf("blinked board pin %d (BCM %d) three times after %d ms\n", pin, raspberryPinNumber(pin), millis());
  return 0;
}
