// SPDX-License-Identifier: MIT
// Test access to the virtual board's SPI0 controller and the device on it.
#ifndef HWSIM_TEST_SPI_H
#define HWSIM_TEST_SPI_H

#include <cstdint>
#include <string>
#include <vector>

namespace hwsim::test {

// A byte written to FIFO while TA is set is exchanged with the device on this
// many-th read of CS after it reached the head of the transmit FIFO; RXD and
// DONE show from that read on. Other registers' accesses do not count.
constexpr unsigned SPI_EXCHANGE_POLLS = 3;

// Every byte is answered with the next of `answers`, starting over after the
// last, in place of the devices. An empty list brings back the devices.
void spi_answer_with(const std::vector<uint8_t>& answers);

// Replaces the devices on the bus with those of `list`, written as
// HWBRIDGE_SIM_SPI takes it (e.g. "flash@0;adc@1:0=512"); answers set by
// spi_answer_with still come first. On a list that does not parse the bus
// stays as it was, and the reason goes to `why` when given.
bool set_spi_devices(const std::string& list, std::string* why = nullptr);

// A stalled controller shows none of TXD, RXD and DONE and moves no byte, as
// an SPI0 block with no controller behind it would; FIFO then reads 0.
void spi_stall(bool on);

}  // namespace hwsim::test

#endif
