// SPDX-License-Identifier: MIT
// Arduino's Wire for a sketch: the bus master on BSC1 (hwbridge/arduino/two_wire.h).
#ifndef TwoWire_h
#define TwoWire_h

#include <Arduino.h>

#include "hwbridge/arduino/two_wire.h"

#define BUFFER_LENGTH 32
#define WIRE_HAS_END 1
#define WIRE_HAS_TIMEOUT 1

#endif
