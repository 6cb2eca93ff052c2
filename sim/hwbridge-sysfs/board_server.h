// hwbridge-sysfs --board: the virtual board's own sysfs stand-in, started by
// the board with the descriptors of sysfs/board_link.h.
#ifndef HWBRIDGE_SYSFS_BOARD_SERVER_H
#define HWBRIDGE_SYSFS_BOARD_SERVER_H

namespace hwsysfs {

// Serves the board that started this process until its program has ended,
// then unmounts and removes the directory. The exit status of the process
// the board started (which leaves the serving to a child at once).
int serve_board();

}  // namespace hwsysfs

#endif
