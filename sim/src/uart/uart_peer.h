// SPDX-License-Identifier: MIT
// The far end of the virtual board's UART: a built-in peer on the pty master.
#ifndef HWSIM_UART_PEER_H
#define HWSIM_UART_PEER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace hwsim {

// What a peer may do on the line: send bytes to the program (logged as
// uart_tx).
class UartLink {
 public:
  virtual ~UartLink() = default;
  virtual void send(const uint8_t* data, size_t n) = 0;
};

class UartPeer {
 public:
  virtual ~UartPeer() = default;
  // Bytes the program sent (already logged as uart_rx), on the peer's thread.
  // A peer may take its time: until it returns, what the program sends next
  // waits in the UART's pty, and once that is full the program's writes wait.
  virtual void received(const uint8_t* data, size_t n) = 0;
  // As the board ends, after the last bytes were received: returns once the
  // peer has passed on what it holds.
  virtual void ending() {}
};

// The link of the board's own UART, for senders other than the peer (the
// stimulus, the control file); none when HWBRIDGE_SIM_TTY names the device.
UartLink* board_uart_link();

std::unique_ptr<UartPeer> make_modem_peer(UartLink& link, const std::string& state_file);
// The serial monitor: the line on a second pty, whose path it prints.
std::unique_ptr<UartPeer> make_monitor_peer(UartLink& link);

}  // namespace hwsim

#endif
