// The board clock under the name the event log still includes it by.
#ifndef HWSIM_MODEL_H
#define HWSIM_MODEL_H

#include "board_clock.h"

#endif
