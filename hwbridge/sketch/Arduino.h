// SPDX-License-Identifier: MIT
// What a sketch sees, as the Arduino tools give it: the core calls, Serial,
// Print and Stream, String, the number helpers and the C library a sketch
// gets for free, with an Uno's itoa and dtostrf. Wire and SPI come with
// <Wire.h> and <SPI.h>.
//
// The names live in hwb::arduino and are brought in here, so that none of
// them is a name of the library's own (hwbridge.h's Serial, Wire, SPI,
// SPISettings, millis): a sketch may define a name that <SPI.h> would bring
// (its own SPISettings and SPI), and a sketch's objects never meet the
// library's at link time. A sketch includes this, not hwbridge.h.
#ifndef Arduino_h
#define Arduino_h

#include <ctype.h>
#include <inttypes.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "hwbridge/arduino/chars.h"
#include "hwbridge/arduino/core.h"
#include "hwbridge/arduino/flash.h"
#include "hwbridge/arduino/hardware_serial.h"
#include "hwbridge/arduino/number_conversions.h"
#include "hwbridge/arduino/print.h"
#include "hwbridge/arduino/print_float.h"
#include "hwbridge/arduino/stream.h"
#include "hwbridge/arduino/string.h"

// Last: min, max and their kin must not meet the C++ library's headers.
#include "hwbridge/arduino/core_math.h"

// Libraries ask for these by the preprocessor.
#define ARDUINO 10819
#define ARDUINO_ARCH_HWBRIDGE 1

using namespace hwb::arduino;

void setup();
void loop();

#endif
