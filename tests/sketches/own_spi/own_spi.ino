// SPDX-License-Identifier: MIT
// A sketch with an SPI of its own, bit-banged on pins 11, 12 and 13, as
// Arduino's in-system programmer has one: its SPISettings and SPI are the
// sketch's, never the library's.
#define PIN_MOSI 11
#define PIN_MISO 12
#define PIN_SCK 13
#define SPI_MODE0 0x00

class SPISettings {
 public:
  SPISettings(uint32_t clock, uint8_t bitOrder, uint8_t dataMode) : clock(clock) {
    (void)bitOrder;
    (void)dataMode;
  }
  uint32_t clock;
};

class BitBangedSPI {
 public:
  void begin() {
    digitalWrite(PIN_SCK, LOW);
    digitalWrite(PIN_MOSI, LOW);
    pinMode(PIN_SCK, OUTPUT);
    pinMode(PIN_MOSI, OUTPUT);
    pinMode(PIN_MISO, INPUT);
  }
  void beginTransaction(SPISettings settings) { clockHz = settings.clock; }
  uint8_t transfer(uint8_t b) {
    for (unsigned int i = 0; i < 8; ++i) {
      digitalWrite(PIN_MOSI, (b & 0x80) ? HIGH : LOW);
      digitalWrite(PIN_SCK, HIGH);
      b = (b << 1) | digitalRead(PIN_MISO);
      digitalWrite(PIN_SCK, LOW);
    }
    return b;
  }
  uint32_t clockHz = 0;
};

static BitBangedSPI SPI;

void setup() {
  Serial.begin(9600);
  SPI.begin();
  SPI.beginTransaction(SPISettings(1000000 / 6, MSBFIRST, SPI_MODE0));
  Serial.print("clock ");
  Serial.println(SPI.clockHz);
  Serial.print("answer ");
  Serial.println(SPI.transfer(0xA5), HEX);
  exit(0);
}

void loop() {}
