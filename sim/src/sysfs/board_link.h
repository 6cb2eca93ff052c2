// SPDX-License-Identifier: MIT
// What the virtual board and its sysfs server (`hwbridge-sysfs --board`)
// share. The board starts the server with four descriptors:
//
//   3  a SOCK_SEQPACKET socket. The server's answer comes first: 'S' (served)
//      or 'P' (a plain directory: FUSE cannot be used), the directory, '\n'
//      and why it is plain; or 'F' and why there is no directory at all.
//      Then, from the server, levels driven through .control (BCM line,
//      level: two bytes), each acknowledged by the board with one byte once
//      the line has it. The board's end closes when its process has ended,
//      however it ended: the server's sign to unmount and remove the
//      directory.
//   4  a memory file holding a LinkPage: every line's level as the board
//      counts it, written by the board, and the lines the server watches
//      (the exported ones), written by the server.
//   5  an eventfd the board adds to when a watched line changes and no
//      wake-up is on its way to the server already.
//   6  a pidfd of the board's process, readable once it has ended. A child
//      it forked holds the socket, so the directory stays served, but has
//      none of its threads: nothing acknowledges a level from then on.
//      Closed where the board has no pidfd (under valgrind).
//
// The board never waits for the server: a level change is a store into the
// page, and for a watched line at most a write to the eventfd, which never
// blocks. The server reads the page when woken, so only a line's latest
// level and its count of changes since the server last looked reach it.
#ifndef HWSIM_SYSFS_BOARD_LINK_H
#define HWSIM_SYSFS_BOARD_LINK_H

#include <atomic>
#include <cstdint>

namespace hwsim {

constexpr int LINK_SOCKET_FD = 3;
constexpr int LINK_PAGE_FD = 4;
constexpr int LINK_WAKE_FD = 5;
constexpr int LINK_BOARD_FD = 6;
constexpr unsigned LINK_LINES = 54;
// Changed whenever the page or the messages change: a server of another
// version refuses to serve.
constexpr uint32_t LINK_VERSION = 2;

struct LinkPage {
  uint32_t version;
  std::atomic<uint32_t> watched[2];         // bit (line % 32) of word (line / 32)
  std::atomic<uint32_t> waking;             // 1 from the board's wake-up until the server reads the lines
  std::atomic<uint32_t> lines[LINK_LINES];  // (changes << 1) | level; changes count modulo 2^31
};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "the page is shared between processes");

inline uint32_t link_word(uint32_t changes, int level) { return (changes << 1) | (level != 0 ? 1u : 0u); }
inline uint32_t link_bit(unsigned line) { return uint32_t{1} << (line % 32); }

}  // namespace hwsim

#endif
