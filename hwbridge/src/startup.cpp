// The library's start-up. Serial, Wire and SPI are defined here, together and
// in this order, because static initialisation constructs the objects of one
// file in the order of their definitions and those of different files in no
// order at all: the first reads the revision, the second maps GPIO and BSC1
// and takes the start time, the third maps SPI0 through the descriptor the
// GPIO mapping opened. Their constructors live with the rest of each class.
#include <sys/mman.h>

#include "hwbridge.h"

// Its initialiser is no constant expression, so it may run as dynamic
// initialisation; defined here, it still runs before SPI's constructor maps
// the block over it.
volatile unsigned int* spi0 = static_cast<volatile unsigned int*>(MAP_FAILED);

SerialPi Serial;
WirePi Wire;
SPIPi SPI;
