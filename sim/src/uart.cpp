// The virtual board's UART: a pty pair whose slave the program opens.
#include <fcntl.h>
#include <stdlib.h>

#include <cstdio>

#include "uart_peer.h"

namespace hwsim {

std::string configure_uart(const std::string& tty, const std::string& peer,
                           const std::string& modem_state) {
  (void)peer;
  (void)modem_state;
  if (!tty.empty()) return tty;
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("hwbridge-sim: cannot make the UART's pty");
    std::exit(2);
  }
  return ptsname(master);
}

}  // namespace hwsim
