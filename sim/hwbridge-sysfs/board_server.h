// SPDX-License-Identifier: MIT
// hwbridge-sysfs --board: the virtual board's own sysfs stand-in, started by
// the board with the descriptors of sysfs/board_link.h.
#ifndef HWBRIDGE_SYSFS_BOARD_SERVER_H
#define HWBRIDGE_SYSFS_BOARD_SERVER_H

#include <vector>

#include "sysfs/sysfs_fs.h"

namespace hwsysfs {

// Serves the board that started this process until its program has ended,
// then unmounts and removes the directory, with the GPIO chips of the board
// it stands for (none given: the SoC's lines numbered from 0). The exit
// status of the process the board started (which leaves the serving to a
// child at once).
int serve_board(const std::vector<Chip>& chips);

}  // namespace hwsysfs

#endif
