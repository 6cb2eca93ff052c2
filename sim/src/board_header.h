// SPDX-License-Identifier: MIT
// The board's revision and the wiring of its header.
#ifndef HWSIM_BOARD_HEADER_H
#define HWSIM_BOARD_HEADER_H

#include <string>

namespace hwsim {

// Takes the revision from the board's cpuinfo; called while the board comes
// up, before any part asks.
void read_board_revision(const std::string& cpuinfo_path);

// The board's revision (1 or 2) as its cpuinfo gives it, and the BCM line
// behind a header pin (2 to 13), -1 for none.
int board_revision();
int header_line(int board_pin);

}  // namespace hwsim

#endif
