// The virtual modem on the UART (not modelled yet: it never answers).
#include "uart_peer.h"

namespace hwsim {

namespace {

class MuteModem : public UartPeer {
 public:
  void received(const uint8_t*, size_t) override {}
};

}  // namespace

std::unique_ptr<UartPeer> make_modem_peer(UartLink&, const std::string&) { return std::make_unique<MuteModem>(); }

}  // namespace hwsim
