// SPDX-License-Identifier: MIT
// Whole transfers on BSC1, to the address last written to its A register:
// what WirePi's calls and the sketch's Wire are made of.
#ifndef HWBRIDGE_I2C_FRAMES_H
#define HWBRIDGE_I2C_FRAMES_H

#include <cstdint>

namespace hwb {

// Each returns an I2CReasonCode. `unsent`, where given, receives the count
// of bytes the controller had still to move when the transfer ended (DLEN
// read before DONE is cleared); `received` the count of bytes read.
uint8_t i2c_write_frame(const char* buf, unsigned len, unsigned* unsent = nullptr);
uint8_t i2c_read_frame(char* buf, unsigned len, unsigned* received = nullptr);
// `wlen` (at most BSC_FIFO_DEPTH) bytes written, then `rlen` read after a
// repeated start.
uint8_t i2c_write_read_frame(const char* wbuf, unsigned wlen, char* rbuf, unsigned rlen, unsigned* received = nullptr);

}  // namespace hwb

#endif
