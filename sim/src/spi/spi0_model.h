// SPDX-License-Identifier: MIT
// SPI0 as the rest of the board reaches it while the program runs. Callers
// hold the board's lock.
#ifndef HWSIM_SPI0_MODEL_H
#define HWSIM_SPI0_MODEL_H

#include <cstdint>
#include <functional>
#include <string>

namespace hwsim {

// A byte written to FIFO while TA is set is exchanged with the device on this
// many-th read of CS after it reached the head of the transmit FIFO.
constexpr unsigned SPI_EXCHANGE_POLLS = 3;

// Answers every byte in place of the devices; an empty function brings back
// the devices.
void spi_answer_with(std::function<uint8_t(uint8_t)> answers);
// Replaces the devices on the bus with those of `list` (HWBRIDGE_SIM_SPI's
// form); on a list that does not parse the bus
// stays as it was and `why` says why.
bool set_spi_devices(const std::string& list, std::string& why);
// A stalled controller shows none of TXD, RXD and DONE and moves no byte.
void set_spi_stalled(bool on);

}  // namespace hwsim

#endif
