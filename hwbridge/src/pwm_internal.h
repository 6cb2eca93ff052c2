// SPDX-License-Identifier: MIT
// Shared inside the library: what a sketch's pin calls need of the waves.
#ifndef HWBRIDGE_PWM_INTERNAL_H
#define HWBRIDGE_PWM_INTERNAL_H

namespace hwb {

// Ends the pin's analogWrite wave, when it carries one, as noTone does; a
// tone goes on. An Uno's digitalWrite and digitalRead end a pin's PWM so.
void end_analog_wave(int pin);

}  // namespace hwb

#endif
