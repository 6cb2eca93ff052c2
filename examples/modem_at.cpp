// SPDX-License-Identifier: MIT
// Sends "AT" to the modem on the UART (TXD header pin 8, RXD header pin 10)
// and prints its answer. The UART must have no login console on it.
#include <cstdio>

#include "hwbridge.h"

int main() {
  Serial.begin(115200);
  Serial.flush();  // drop whatever came in before
  Serial.print("AT\r");
  delay(1000);  // a modem answers well within a second

  char answer[64] = {};
  int n = 0;
  while (Serial.available() > 0 && n < static_cast<int>(sizeof answer) - 1)
    answer[n++] = static_cast<char>(Serial.read());
  Serial.end();

  if (n == 0) {
    std::printf("no answer: is the modem on?\n");
    return 1;
  }
  // Line ends shown as \r and \n.
  std::printf("modem answered: ");
  for (int i = 0; i < n; ++i) {
    if (answer[i] == '\r') {
      std::fputs("\\r", stdout);
    } else if (answer[i] == '\n') {
      std::fputs("\\n", stdout);
    } else {
      std::putchar(answer[i]);
    }
  }
  std::printf("\n");
  return 0;
}
