// SPDX-License-Identifier: MIT
// hwbridge: microcontroller-style hardware access for the Raspberry Pi boards
// with the BCM2835, BCM2836, BCM2837 or BCM2711 (Pi 1, Zero, Pi 2, Pi 3,
// Zero 2 W, Pi 4).
//
// The library brings itself up before main: the global objects Serial, Wire
// and SPI are constructed in that order, finding the SoC and its peripheral
// base in the device tree (any other SoC ends the process with status 1),
// reading the board revision and mapping the GPIO, BSC1 (I2C) and SPI0
// register blocks from /dev/mem. With HWBRIDGE_BACKEND=kernel (the default
// on the BCM2712: Pi 5, Pi 500, CM5) it maps nothing and goes through the
// kernel's GPIO character device, /dev/i2c-1 and /dev/spidev0.N instead
// (docs/board.md, "Two paths"). Pins
// are named by board pin number (2 to 13) except where a function says it
// takes a BCM GPIO number.
#ifndef HWBRIDGE_H
#define HWBRIDGE_H

#include <pthread.h>
#include <sys/time.h>
#include <termios.h>
#include <time.h>

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Enumerations. Each has int as its type, so that any int a caller passes is
// a value of it; the functions say what values outside the named ones do.

// The pull modes set the line's pull and make it an input; PINMODE_INPUT
// leaves the pull as it is. 2 to 15 select nothing, as they always have.
enum Pinmode : int {
  PINMODE_INPUT = 0,
  PINMODE_OUTPUT = 1,
  PINMODE_INPUT_PULLUP = 16,
  PINMODE_INPUT_PULLDOWN = 17,
  PINMODE_INPUT_NOPULL = 18,
};

enum bcm2835SPIBitOrder : int { BIT_ORDER_LSB_FIRST = 0, BIT_ORDER_MSB_FIRST = 1 };

enum Representation : int { REPR_BIN = 0, REPR_OCT = 1, REPR_DEC = 2, REPR_HEX = 3, REPR_BYTE = 4 };

// Only the rising and falling values are told apart; any other value selects
// both edges.
enum Digivalue : int { DIGI_RISING = 2, DIGI_FALLING = 3, DIGI_BOTH = 4 };

// Result of an I2C transfer. 3 never occurs.
enum I2CReasonCode : uint8_t {
  I2C_OK = 0,
  I2C_NACK = 1,
  I2C_CLOCK_TIMEOUT = 2,
  I2C_DATA_LEFT = 4,
};

// ---------------------------------------------------------------------------
// Arduino's names, typed as the functions that take them, so that a value of
// the wrong kind does not compile. docs/arduino.md has them call by call.

constexpr int HIGH = 1;
constexpr int LOW = 0;

constexpr Pinmode INPUT = PINMODE_INPUT;
constexpr Pinmode OUTPUT = PINMODE_OUTPUT;
constexpr Pinmode INPUT_PULLUP = PINMODE_INPUT_PULLUP;
constexpr Pinmode INPUT_PULLDOWN = PINMODE_INPUT_PULLDOWN;

constexpr bcm2835SPIBitOrder LSBFIRST = BIT_ORDER_LSB_FIRST;
constexpr bcm2835SPIBitOrder MSBFIRST = BIT_ORDER_MSB_FIRST;

constexpr Digivalue RISING = DIGI_RISING;
constexpr Digivalue FALLING = DIGI_FALLING;
constexpr Digivalue CHANGE = DIGI_BOTH;

// For SPI.setDataMode and SPISettings: CPOL and CPHA as one number.
constexpr uint8_t SPI_MODE0 = 0;
constexpr uint8_t SPI_MODE1 = 1;
constexpr uint8_t SPI_MODE2 = 2;
constexpr uint8_t SPI_MODE3 = 3;

// Pin-change callbacks are attached by board pin number.
constexpr int digitalPinToInterrupt(int pin) { return pin; }

using byte = uint8_t;

// The bases of print and println as Arduino numbers them. A type of its own,
// apart from Representation: these render as Arduino does (upper-case hex
// digits, 0 as "0" in every base), the REPR_ values keep their own texts.
enum NumberBase : int { BIN = 2, OCT = 8, DEC = 10, HEX = 16 };

// ---------------------------------------------------------------------------
// Register blocks and primitives

// One memory-mapped register block (one 4096-byte page of /dev/mem).
struct bcm2835_peripheral {
  uint32_t physAddr;
  int memFd;
  void* map;
  volatile unsigned int* regs;
};

// Physical addresses from the SoC's peripheral base (0x20000000 on the
// BCM2835, as the records start out; 0x3F000000, 0xFE000000 on later SoCs).
extern bcm2835_peripheral gpio;              // GPIO block, mapped at start-up
extern bcm2835_peripheral bsc_rev1;          // BSC0 template (revision-1 boards), never mapped
extern bcm2835_peripheral bsc_rev2;          // BSC1 template (revision-2 boards), never mapped
extern bcm2835_peripheral bsc0;              // copy of the template of this board's revision
extern volatile unsigned int* bcm2835_bsc1;  // mapped BSC1 block
extern volatile unsigned int* spi0;          // mapped SPI0 block (all bits set until mapped)

// Doubled accesses: two reads (the second is returned) or two writes, with a
// memory barrier before and after (the data sheet's rule between peripherals).
uint32_t bcm2835_peri_read(volatile unsigned int* reg);
void bcm2835_peri_write(volatile unsigned int* reg, unsigned int word);
// Single accesses.
uint32_t bcm2835_peri_read_nb(volatile unsigned int* reg);
void bcm2835_peri_write_nb(volatile unsigned int* reg, unsigned int word);
// (reg AND NOT mask) OR (bits AND mask), read and written with the doubled pair.
void bcm2835_peri_set_bits(volatile unsigned int* reg, unsigned int bits, unsigned int mask);
// Sets the 3-bit function of BCM GPIO line `pin` (0 to 53, unchecked).
void bcm2835_gpio_fsel(unsigned char pin, unsigned char mode);

// Maps `size` bytes of `descriptor` at offset `physAddress`; reports and
// returns MAP_FAILED on failure.
void* mapmem(const char* name, unsigned int size, int descriptor, long physAddress);

// ---------------------------------------------------------------------------
// Board revision and pin numbering

// 1 or 2, read from /proc/cpuinfo once; ends the process when undecidable.
// Every board but the first Model B is revision 2, boards of the later SoCs
// whatever cpuinfo says. A revision code of a single digit at the very end
// of the file counts as revision 2.
int getBoardRev();
// BCM GPIO number behind board pin 2 to 13; -1 for any other board pin.
int raspberryPinNumber(int pin);

// ---------------------------------------------------------------------------
// Timing

// Readings of the monotonic clock (CLOCK_MONOTONIC), not of the wall clock.
extern struct timeval start_program;  // origin of millis, taken at start-up
extern struct timeval end_point;      // clock reading of the latest millis call

// A negative count does not wait; a count past 4294967 ms waits in full.
void delay(long ms);
// Up to 100 us spins on the clock, longer waits sleep; a failed sleep ends
// the process.
void delayMicroseconds(long us);
// Milliseconds since start-up, saturating at INT_MAX.
int millis();
// Microseconds since start-up on the monotonic clock, wrapping as unsigned
// long does (after about 71.6 minutes on the board).
unsigned long micros();

// ---------------------------------------------------------------------------
// Digital pins and shifting (board pin numbers)
//
// Board pins without a GPIO line, and every pin when start-up could not map
// the GPIO block, touch no register; digitalRead then gives 0.

void pinMode(int pin, Pinmode mode);
void digitalWrite(int pin, int value);
int digitalRead(int pin);

uint8_t shiftIn(uint8_t dataPin, uint8_t clockPin, bcm2835SPIBitOrder order);
void shiftOut(uint8_t dataPin, uint8_t clockPin, bcm2835SPIBitOrder order, uint8_t value);

// ---------------------------------------------------------------------------
// PWM and tones (board pin numbers)
//
// A pin whose line has a channel of the SoC's PWM block gets its wave from
// the block: board pin 2 (BCM 18, PWM channel 0 in alternate function 5;
// BCM 12, 13 and 19 have one too but no board pin). Every other pin is
// toggled by a thread of its own on the monotonic clock. Waves count ticks
// of 1.2 MHz. Board pins without a GPIO line do nothing.

// A 500 Hz wave, high for value/255 of each period: 0 is a steady low, 255
// a steady high; values past them count as them.
void analogWrite(int pin, int value);
// A square wave of `frequency` Hz (0: noTone) until noTone, or for
// `duration` ms when that is above 0. One at a time on each pin.
void tone(int pin, unsigned int frequency, unsigned long duration = 0);
// Ends the pin's wave (analogWrite's or tone's) and writes it low; a pin
// whose wave came from the PWM block becomes a low output again.
void noTone(int pin);

// ---------------------------------------------------------------------------
// Serial port (the UART's terminal device)
//
// Every send is finished even when a signal interrupts it. A float with a
// negative digit count prints with 0 digits; println of an int with
// REPR_BYTE sends the low byte as println(char) would, with any other
// unknown representation only the line end. When memory runs out a rendering
// sends nothing.
//
// Numbers print as digits whatever their integer type (a char prints as the
// character, a byte as its digits), in DEC unless a NumberBase is given, and
// values with a point with 2 digits after it unless a count is given; a
// double is rendered at float precision. A number as the base (print(x, 16))
// does not compile: write HEX.

class SerialPi {
 public:
  SerialPi();

  void begin(int serialSpeed);
  void end();

  void print(const char* message);
  void print(char message);
  void print(unsigned char value, Representation rep);
  void print(float value, int digits);
  void println(const char* message);
  void println(char message);
  void println(int value, Representation rep);
  void println(float value, int digits);

  // Any int, rendered as print(unsigned char, Representation) renders a byte;
  // a char is the byte it holds, as it always was, whether char is signed
  // or not.
  void print(int value, Representation rep);
  void print(char value, Representation rep);

  void print(int value, NumberBase base = DEC);
  void println(int value, NumberBase base = DEC);
  void print(unsigned value, NumberBase base = DEC);
  void println(unsigned value, NumberBase base = DEC);
  void print(long value, NumberBase base = DEC);
  void println(long value, NumberBase base = DEC);
  void print(unsigned long value, NumberBase base = DEC);
  void println(unsigned long value, NumberBase base = DEC);
  void print(long long value, NumberBase base = DEC);
  void println(long long value, NumberBase base = DEC);
  void print(unsigned long long value, NumberBase base = DEC);
  void println(unsigned long long value, NumberBase base = DEC);
  void print(double value, int digits = 2);
  void println(double value, int digits = 2);
  void println();
  void print(int value, int base) = delete;
  void println(int value, int base) = delete;

  int write(unsigned char message);
  int write(const char* message);
  int write(char* message, int size);

  int available();
  // The byte, 0 to 255; -1 when the port cannot be read (closed, hung up).
  int read();
  int peek();
  void flush();
  void setTimeout(long timeout);

  int readBytes(char message[], int size);
  int readBytesUntil(char character, char buffer[], int length);
  bool find(const char* target);
  bool findUntil(const char* target, const char* terminal);
  int parseInt();
  float parseFloat();

  char* int2bin(int i);
  char* int2hex(int i);
  char* int2oct(int i);

  timespec timeDiff(timespec start, timespec end);

  int portFd;
  int lineStatus;
  const char* portName;
  unsigned char lastByte;
  struct termios portOptions;
  speed_t baudCode;
  long timeoutUs;
  timespec timeStart;
  timespec timeNow;

 private:
  // The byte that peek took from the port, handed out again by the next
  // operation that takes a byte and counted by available until then.
  bool byteHeld = false;
  unsigned char heldByte = 0;
  // Every operation that consumes received bytes takes them here: the held
  // byte first, then the port. -1 when the port cannot be read.
  int takeByte();
  // Takes every byte before the next '-' or digit and peeks at that one.
  int skipToNumber();
};

// ---------------------------------------------------------------------------
// I2C master on BSC1
//
// Each write and read call is one whole bus transaction; read_rs joins a
// one-byte register write and a read with a repeated start. A transfer whose
// controller moves no byte and shows no DONE for a second is given up:
// I2C_NACK if ERR is set, else I2C_CLOCK_TIMEOUT. read() gives 0 when no
// byte came.

class WirePi {
 public:
  WirePi();

  void begin();
  void beginTransmission(unsigned char address);
  uint8_t write(char const* buf, unsigned int len);
  void write(char data);
  void endTransmission();
  void requestFrom(unsigned char address, int quantity);
  uint8_t read(char* buf);
  uint8_t read();
  uint8_t read_rs(char* regaddr, char* buf, unsigned int len);
  void wait_i2c_done();
  // DIV for an SCL of at most `hz` (the smallest even divider of the core
  // clock that gives no more; 0 Hz the slowest), and the byte time that
  // begin works out from it.
  void setClock(uint32_t hz);

  static int map_peripheral(bcm2835_peripheral* block);
  static void unmap_peripheral(bcm2835_peripheral* block);

  int devMemFd;
  int byteWaitUs;
  int bytesToRead;
};

// Analog channel 0 to 7 of the converter at I2C address 8, scaled to 0..1023.
// Any other channel sends nothing and gives 0.
int analogRead(int channel);

// ---------------------------------------------------------------------------
// SPI master on SPI0

// A clock of at most clockHz (the smallest even divider of the core clock
// that gives no more; 0 Hz the slowest), a bit order as setBitOrder takes it (SPI0
// shifts the most significant bit first whatever it says) and a data mode
// as setDataMode takes it. By default 4 MHz, MSBFIRST, SPI_MODE0.
class SPISettings {
 public:
  constexpr SPISettings() = default;
  constexpr SPISettings(uint32_t clock, bcm2835SPIBitOrder order, uint8_t mode)
      : clockHz(clock), bitOrder(order), dataMode(mode) {}

  uint32_t clockHz = 4000000;
  bcm2835SPIBitOrder bitOrder = MSBFIRST;
  uint8_t dataMode = SPI_MODE0;
};

class SPIPi {
 public:
  SPIPi();

  void begin();
  void end();
  void setBitOrder(unsigned char order);
  void setClockDivider(unsigned short divider);
  void setDataMode(unsigned char mode);
  void chipSelect(unsigned char cs);
  void setChipSelectPolarity(unsigned char cs, unsigned char active);
  unsigned char transfer(unsigned char value);
  void transfernb(char* tbuf, char* rbuf, unsigned int len);

  // The settings go to CLK and CS; nothing is locked, so endTransaction
  // does nothing.
  void beginTransaction(SPISettings settings);
  void endTransaction();
  // Each byte of the buffer is sent and replaced by its answer.
  void transfer(void* buffer, size_t count);
};

// ---------------------------------------------------------------------------
// Pin-change callbacks (sysfs GPIO, one thread per watched board pin). A
// line that is not an input is made one (sysfs direction "in") before its
// edge is set; an edge the kernel refuses is reported on standard error.

struct ThreadArgs {
  void (*handler)(void);
  int gpioNumber;
};

extern pthread_t idThread2, idThread3, idThread4, idThread5, idThread6, idThread7, idThread8, idThread9, idThread10,
    idThread11, idThread12, idThread13;

void attachInterrupt(int pin, void (*handler)(void), Digivalue mode);
void detachInterrupt(int pin);
pthread_t* getThreadIdFromPin(int pin);
void* threadFunction(void* args);

// ---------------------------------------------------------------------------
// The library's single instances, constructed in this order before main.

extern SerialPi Serial;
extern WirePi Wire;
extern SPIPi SPI;

namespace hwb {

// Start-up: the first of these to be constructed constructs Serial, Wire and
// SPI. Every file that includes this header holds one ahead of its own
// globals, so a global's constructor may use the library, in whatever order
// the files are linked (as <iostream> does for std::cout). A file whose
// globals reach the library only through another file's functions should
// include this header too.
class Startup {
 public:
  Startup();
};
static const Startup startup;

}  // namespace hwb

#endif  // HWBRIDGE_H
