// SPDX-License-Identifier: MIT
// Bringing the board up: settings read and checked, the board chosen, the
// trace opened, the memory file and the cpuinfo made or taken from the
// settings, the revision read, then the parts (GPIO, BSC1, SPI0, UART, the
// board's kernel files, stimulus, control); the board's end when the program
// ends; and the paths of the files the board offers, the sysfs directory made
// when first asked for.
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "block.h"
#include "board_clock.h"
#include "board_files.h"
#include "board_header.h"
#include "board_kind.h"
#include "bring_up_parts.h"
#include "hwsim/virtual_board.h"
#include "reaper.h"
#include "settings.h"

namespace hwsim {

namespace {

struct Files {
  std::string mem, cpuinfo, uart, sysfs, core_clock;
  std::string i2c_driver, spi_driver;  // the nodes of the kernel's bus drivers; empty: not loaded
  BoardFiles board;
  std::string sysfs_setting;
  bool up = false;
  pid_t pid = 0;  // of the process that brought the board up, not a child forked from it
};

Files& files() {
  static Files* f = new Files;  // never destroyed: peers may still run at exit
  return *f;
}

// An unnamed file that lives as long as the process, opened by path through /proc.
std::string anonymous_file(const char* name, const char* content, uint64_t size) {
  int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0 || (content != nullptr && write(fd, content, std::strlen(content)) < 0) ||
      (size != 0 && ftruncate(fd, static_cast<off_t>(size)) < 0)) {
    std::perror("hwbridge-sim: cannot make the board's files");
    std::exit(2);
  }
  return "/proc/self/fd/" + std::to_string(fd);
}

// A memory file given in the settings must reach the blocks' offsets; it is
// extended (sparsely) when it can be opened and is shorter. One that cannot
// be extended is refused: the first pin access would die of SIGBUS.
std::string memory_file_from(const std::string& setting) {
  if (setting.empty()) return anonymous_file("hwbridge-mem", nullptr, memory_file_size());
  int fd = open(setting.c_str(), O_RDWR | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) < memory_file_size() &&
      ftruncate(fd, static_cast<off_t>(memory_file_size())) != 0) {
    bad_setting("HWBRIDGE_SIM_MEM", "'" + setting + "' is too short for the register blocks and cannot be extended: " +
                                        std::strerror(errno));
  }
  if (fd >= 0) close(fd);
  return setting;
}

void bring_up_board() {
  start_board_clock();
  Settings settings = read_settings();
  choose_board(settings.board, settings.kernel);
  open_trace(settings.trace);
  start_reaper(trace_descriptor());  // before the first thread of the board's
  Files& f = files();
  f.mem = memory_file_from(settings.mem);
  route_memory_file(f.mem);
  f.cpuinfo =
      settings.cpuinfo.empty() ? anonymous_file("hwbridge-cpuinfo", generated_cpuinfo().c_str(), 0) : settings.cpuinfo;
  // Read by the library only; where the setting gives no rate, no file.
  if (!settings.core_clock.empty()) {
    f.core_clock = anonymous_file("hwbridge-clk-rate", (settings.core_clock + "\n").c_str(), 0);
  }
  // Only their being there counts: the library never opens them.
  if (settings.i2c_driver) f.i2c_driver = anonymous_file("hwbridge-i2c-1", nullptr, 0);
  if (settings.spi_driver) f.spi_driver = anonymous_file("hwbridge-spidev0.0", nullptr, 0);
  read_board_revision(f.cpuinfo);
  configure_gpio(f.mem, settings.inputs, settings.vcd);
  configure_bsc1(settings.i2c);
  configure_spi0(settings.spi);
  configure_pwm();
  // The kernel path's board is one with I2C and SPI turned on, unless the
  // setting says which drivers it has.
  configure_kernel_nodes(settings.i2c_driver || !settings.drivers_set, settings.spi_driver || !settings.drivers_set,
                         settings.gpio_group, settings.i2c_group, settings.spi_group);
  f.sysfs_setting = settings.sysfs;
  f.uart = configure_uart(settings.tty, settings.uart_peer, settings.modem_state);
  f.board = make_board_files(f.uart, settings.enable_uart, settings.uart0);
  if (!settings.device_tree.empty()) f.board.device_tree = settings.device_tree;
  start_stimulus(settings.stimulus, settings.tty.empty());
  start_control(settings.control);
  f.pid = getpid();
  f.up = true;
}

// The board's end comes after the program's own: a destructor of the
// library runs after every atexit handler and every destructor of a static
// object, so the program's last write is done. Nothing of it runs on _exit,
// a signal, a crash or an exec: the reaper then logs the bytes still in the
// pty, and the bits still ahead of the waveform's clock are lost.
__attribute__((destructor)) void end_board() {
  Files& f = files();
  if (!f.up || f.pid != getpid()) return;
  end_uart();
  finish_waveform();
}

}  // namespace

void bring_up() {
  static std::once_flag once;
  std::call_once(once, bring_up_board);
}

const char* memory_file() { return files().mem.c_str(); }
const char* cpuinfo_file() { return files().cpuinfo.c_str(); }
const char* uart_device() { return files().uart.c_str(); }
const char* pl011_device() { return files().board.pl011.c_str(); }
const char* serial_alias() { return files().board.serial0.c_str(); }
const char* device_tree_dir() { return files().board.device_tree.c_str(); }
const char* core_clock_file() { return files().core_clock.c_str(); }
const char* i2c_driver_node() { return files().i2c_driver.c_str(); }
const char* spi_driver_node() { return files().spi_driver.c_str(); }
const char* sysfs_gpio_dir() {
  static std::once_flag once;
  Files& f = files();
  if (f.up) std::call_once(once, [&f] { f.sysfs = configure_sysfs(f.sysfs_setting); });
  return f.sysfs.c_str();
}

}  // namespace hwsim
