// SPDX-License-Identifier: MIT
// The directory of the kernel's nodes, opening them as their groups allow,
// and the table from the program's descriptors to the files that answer
// them.
#include "hwsim/kernel_nodes.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "bring_up_parts.h"
#include "kernel/node_file.h"
#include "made_files.h"
#include "observers.h"

namespace hwsim {

namespace {

struct Nodes {
  bool gpio_group = true, i2c_group = true, spi_group = true;
  bool i2c_driver = false, spi_driver = false;
  std::string dir;
  std::mutex lock;
  std::map<int, std::shared_ptr<NodeFile>> files;
};

Nodes& nodes() {
  static Nodes* n = new Nodes;  // never destroyed: descriptors live to the end
  return *n;
}

std::atomic<NodeCallObserver> node_call_observer{nullptr};

std::string base_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The group that owns a node, as Raspberry Pi OS's rules give them: gpio,
// i2c, spi; null for a file that is no node.
const bool* group_of(const std::string& node) {
  Nodes& n = nodes();
  if (node.rfind("gpiochip", 0) == 0) return &n.gpio_group;
  if (node == "i2c-1") return &n.i2c_group;
  if (node.rfind("spidev0.", 0) == 0) return &n.spi_group;
  return nullptr;
}

std::string make_dir() {
  Nodes& n = nodes();
  std::string dir = make_own_dir("/tmp/hwbXXXXXX");
  if (dir.empty()) {
    std::perror("hwbridge-sim: cannot make the kernel's device nodes");
    std::exit(2);
  }
  for (const char* const* chip = gpio_chip_nodes(); *chip != nullptr; ++chip) write_whole_file(dir + "/" + *chip, "");
  if (n.i2c_driver) {
    write_whole_file(dir + "/i2c-1", "");
    probe_i2c_driver();
  }
  if (n.spi_driver) {
    write_whole_file(dir + "/spidev0.0", "");
    write_whole_file(dir + "/spidev0.1", "");
    probe_spi_driver();
  }
  show_spi_driver(n.spi_driver);
  return dir;
}

}  // namespace

void configure_kernel_nodes(bool i2c_driver, bool spi_driver, bool gpio_group, bool i2c_group, bool spi_group) {
  Nodes& n = nodes();
  n.i2c_driver = i2c_driver;
  n.spi_driver = spi_driver;
  n.gpio_group = gpio_group;
  n.i2c_group = i2c_group;
  n.spi_group = spi_group;
}

const char* kernel_dev_dir() {
  static std::once_flag once;
  Nodes& n = nodes();
  std::call_once(once, [&n] { n.dir = make_dir(); });
  return n.dir.c_str();
}

void add_node_file(int fd, std::shared_ptr<NodeFile> file) {
  if (file == nullptr) return;
  Nodes& n = nodes();
  std::lock_guard<std::mutex> guard(n.lock);
  n.files[fd] = std::move(file);
}

int node_open(const char* path) {
  std::string node = base_name(path);
  const bool* group = group_of(node);
  int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0 || group == nullptr) return fd;
  if (!*group) {
    close(fd);
    errno = EACCES;
    return -1;
  }
  add_node_file(fd, node == "i2c-1"                  ? open_i2c_dev_file()
                    : node.rfind("spidev0.", 0) == 0 ? open_spidev_file(node.back() == '1' ? 1 : 0)
                                                     : open_gpio_chip_file(node));
  return fd;
}

int node_ioctl(int fd, unsigned long request, void* arg) {
  Nodes& n = nodes();
  std::shared_ptr<NodeFile> file;
  {
    std::lock_guard<std::mutex> guard(n.lock);
    auto found = n.files.find(fd);
    if (found != n.files.end()) file = found->second;
  }
  if (file == nullptr) return ioctl(fd, request, arg);
  if (NodeCallObserver observer = node_call_observer.load()) observer(file->name(), request);
  return file->ioctl(request, arg);
}

void observe_node_calls(NodeCallObserver observer) { node_call_observer.store(observer); }

}  // namespace hwsim
