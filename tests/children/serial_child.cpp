// SPDX-License-Identifier: MIT
// A program that uses the serial port as a test tells it to, for behaviour
// that ends the process or needs the virtual board's own UART.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
  } else if (std::strcmp(action, "parse-int") == 0 || std::strcmp(action, "parse-float") == 0) {
    // "R" tells the far end that the port is open; then one number from it.
    Serial.begin(115200);
    Serial.print('R');
    if (action[6] == 'i') {
      std::printf("value=%d\n", Serial.parseInt());
    } else {
      std::printf("value=%g\n", Serial.parseFloat());
    }
  } else if (std::strcmp(action, "at") == 0) {
    // "AT" out, then whatever comes back within half a second.
    Serial.begin(115200);
    Serial.print("AT");
    char answer[16];
    Serial.setTimeout(500000);
    int n = Serial.readBytes(answer, 2);
    std::printf("answer=%.*s\n", n, answer);
  } else if (std::strcmp(action, "exchange") == 0) {
    // Every byte value out in one write, then back from an echoing far end:
    // a raw line passes control characters, CR, NUL and 0xFF untouched.
    Serial.begin(115200);
    Serial.flush();
    char out[256], back[256];
    for (int i = 0; i < 256; ++i) out[i] = static_cast<char>(i);
    Serial.write(out, 256);
    Serial.setTimeout(2000000);
    int n = Serial.readBytes(back, 256);
    std::printf("back=%d same=%d\n", n, n == 256 && std::memcmp(out, back, 256) == 0);
  } else if (std::strcmp(action, "flood") == 0) {
    // A megabyte out without reading anything back: the far end's answers
    // overflow this side's input, which must not hold up the sender.
    Serial.begin(115200);
    static char out[1 << 20];
    std::printf("sent=%d\n", Serial.write(out, sizeof out));
  } else if (std::strcmp(action, "last-line") == 0) {
    // "AT" and a line end as the program's last word, then the end argv[2]
    // names: a return from main, exit() from further down, the port closed
    // and an _exit that runs no exit handlers, or that _exit after a second.
    Serial.begin(115200);
    Serial.println("AT");
    const char* ending = argc > 2 ? argv[2] : "return";
    if (std::strcmp(ending, "exit") == 0) std::exit(0);
    if (std::strcmp(ending, "end-_exit") == 0) {
      Serial.end();
      _exit(0);
    }
    if (std::strcmp(ending, "sleep-_exit") == 0) {
      sleep(1);
      _exit(0);
    }
  } else if (std::strcmp(action, "lines") == 0 && argc > 2) {
    // The first argv[2] bytes of numbered lines ("0000000\n", "0000001\n",
    // ...) in one write, and the end.
    Serial.begin(115200);
    size_t size = std::strtoul(argv[2], nullptr, 10);
    std::string out;
    for (int i = 0; out.size() < size; ++i) out += std::to_string(10000000 + i).substr(1) + "\n";
    out.resize(size);
    Serial.write(out.data(), static_cast<int>(out.size()));
  } else if (std::strcmp(action, "reply") == 0) {
    // One byte in, one line back, and the end.
    Serial.begin(115200);
    Serial.read();
    Serial.println("bye");
  }
  return 0;
}
