// SPI0: plain memory until the controller is modelled.
#include "modules.h"

namespace hwsim {

void configure_spi0(const std::string& device) { (void)device; }

}  // namespace hwsim
