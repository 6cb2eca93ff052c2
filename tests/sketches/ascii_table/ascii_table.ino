// SPDX-License-Identifier: MIT
// Prints a few rows of an ASCII table, then asks for a number and a name
// on the serial monitor and answers; a second question nobody answers ends
// with the time-out.
void setup() {
  Serial.begin(9600);
  while (!Serial) {
  }
  Serial.println(F("ASCII table"));
  for (int c = '!'; c <= '$'; c++) {
    Serial.write(c);
    Serial.print(F(", dec: "));
    Serial.print(c);
    Serial.print(F(", hex: "));
    Serial.print(c, HEX);
    Serial.print(F(", oct: "));
    Serial.print(c, OCT);
    Serial.print(F(", bin: "));
    Serial.println(c, BIN);
  }

  Serial.setTimeout(500);
  Serial.println(F("number and name?"));
  long n = Serial.parseInt();
  String name = Serial.readStringUntil('\n');
  name.trim();
  name.toUpperCase();
  char line[48];
  sprintf(line, "%ld squared is %ld", n, n * n);
  String answer = String(line) + ", hello " + name + " (" + name.length() + ")";
  Serial.println(answer);

  Serial.println(F("another number?"));
  unsigned long asked = millis();
  long m = Serial.parseInt();
  unsigned long waited = millis() - asked;
  Serial.print(F("got "));
  Serial.print(m);
  Serial.println(waited >= 500 ? F(" after the time-out") : F(" too soon"));
  Serial.flush();
  exit(0);
}

void loop() {}
