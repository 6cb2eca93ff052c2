// BSC1: plain memory until the controller is modelled.
#include "modules.h"

namespace hwsim {

void configure_bsc1(const std::string& devices) { (void)devices; }

}  // namespace hwsim
