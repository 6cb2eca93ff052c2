// SPDX-License-Identifier: MIT
// The GPIO block's registers as the data sheets name them (BCM2835 ARM
// Peripherals, section 6; the BCM2711's pull registers): offsets in the
// block, and the lines each function-select and pull register holds. The
// block's model and the kernel's GPIO chip that drives it both use them.
#ifndef HWSIM_GPIO_REGISTERS_H
#define HWSIM_GPIO_REGISTERS_H

#include <cstdint>

namespace hwsim {

constexpr uint32_t GPFSEL0 = 0x00;
constexpr uint32_t GPFSEL5 = 0x14;
constexpr uint32_t GPSET0 = 0x1C;
constexpr uint32_t GPSET1 = 0x20;
constexpr uint32_t GPCLR0 = 0x28;
constexpr uint32_t GPCLR1 = 0x2C;
constexpr uint32_t GPLEV0 = 0x34;
constexpr uint32_t GPLEV1 = 0x38;
constexpr uint32_t GPPUD = 0x94;
constexpr uint32_t GPPUDCLK0 = 0x98;
constexpr uint32_t GPPUDCLK1 = 0x9C;
constexpr uint32_t GPIO_PUP_PDN_CNTRL_REG0 = 0xE4;
constexpr uint32_t GPIO_PUP_PDN_CNTRL_REG3 = 0xF0;
constexpr unsigned LINES_PER_FSEL = 10;
constexpr unsigned LINES_PER_PULL_REG = 16;

}  // namespace hwsim

#endif
