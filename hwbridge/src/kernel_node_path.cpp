// SPDX-License-Identifier: MIT
#include "kernel_node_path.h"

#include <errno.h>

#include <cstdio>
#include <cstring>

#include "device_paths.h"

namespace hwb {

void kernel_node_path(const char* name, char* path, size_t size) {
  std::snprintf(path, size, "%s/%s", kernel_dev_dir(), name);
}

void say_node_failed(const char* who, const char* path, int error, const char* group, const char* setting) {
  std::fprintf(stderr, "%s: %s: %s", who, path, std::strerror(error));
  if (error == EACCES || error == EPERM) {
    std::fprintf(stderr, " \u2014 add the user to the %s group\n", group);
  } else if (error == ENOENT && setting != nullptr) {
    std::fprintf(stderr, " \u2014 load the kernel's driver with %s in config.txt\n", setting);
  } else {
    std::fputs("\n", stderr);
  }
}

}  // namespace hwb
