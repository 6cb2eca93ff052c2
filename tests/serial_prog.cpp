// A program that uses the serial port as a test tells it to, for behaviour
// that ends the process or needs the virtual board's own UART.
#include <cstdio>
#include <cstring>

#include "hwbridge.h"

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::printf("main\n");
  const char* action = argc > 1 ? argv[1] : "";

  if (std::strcmp(action, "begin") == 0) {
    Serial.begin(115200);
    std::printf("open\n");
  } else if (std::strcmp(action, "available-after-end") == 0) {
    Serial.begin(115200);
    std::printf("open\n");
    Serial.end();
    Serial.available();
    std::printf("counted\n");
  } else if (std::strcmp(action, "at") == 0) {
    // "AT" out, then whatever comes back within half a second.
    Serial.begin(115200);
    Serial.print("AT");
    char answer[16];
    Serial.setTimeout(500000);
    int n = Serial.readBytes(answer, 2);
    std::printf("answer=%.*s\n", n, answer);
  }
  return 0;
}
