// A board built without libfuse3 cannot serve the sysfs stand-in.
#include "bring_up_parts.h"
#include "sysfs/sysfs_served.h"

namespace hwsim {

std::string serve_sysfs(const std::string&) { return "the virtual board was built without libfuse3"; }

void serve_sysfs_if_asked() {}

}  // namespace hwsim
