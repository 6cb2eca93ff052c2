// SPDX-License-Identifier: MIT
// Arduino's SPI for a sketch: SPI0 with the sketch's own chip select
// (hwbridge/arduino/spi_class.h).
#ifndef _SPI_H_INCLUDED
#define _SPI_H_INCLUDED

#include <Arduino.h>

#include "hwbridge/arduino/spi_class.h"

#define SPI_HAS_TRANSACTION 1
#define SPI_HAS_NOTUSINGINTERRUPT 1

#endif
