// SPDX-License-Identifier: MIT
// Plays a short tune on a piezo on pin 8, then stays quiet.
#define NOTE_C4 262
#define NOTE_D4 294
#define NOTE_E4 330
#define NOTE_F4 349
#define NOTE_G4 392
#define NOTE_A4 440
#define REST 0

const int speakerPin = 8;
const int tune[] = {NOTE_C4, NOTE_E4, NOTE_G4, REST, NOTE_A4, NOTE_F4, NOTE_D4};
const int beats[] = {2, 2, 4, 2, 2, 3, 4};  // in eighths of a second
const int noteCount = sizeof(tune) / sizeof(tune[0]);

void setup() {
  Serial.begin(9600);
  for (int i = 0; i < noteCount; i++) {
    int ms = beats[i] * 125;
    Serial.print(tune[i]);
    Serial.print(" Hz ");
    Serial.print(ms);
    Serial.println(" ms");
    if (tune[i] != REST) tone(speakerPin, tune[i], ms);
    delay(ms * 13 / 10);  // the note, and a gap so that two notes do not run together
    noTone(speakerPin);
  }
  exit(0);
}

void loop() {}
