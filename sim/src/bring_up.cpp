// Bringing the board up: settings read and checked, the trace opened, the
// memory file and the cpuinfo made or taken from the settings, the revision
// read, then the parts (GPIO, BSC1, SPI0, UART, stimulus, control); the
// board's end when the program ends; and the paths of the files the board
// offers, the sysfs directory made when first asked for.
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
#include "board_header.h"
#include "bring_up_parts.h"
#include "hwsim/virtual_board.h"
#include "settings.h"

namespace hwsim {

namespace {

// A revision-2 board (Model B, 512 MB).
constexpr const char* GENERATED_CPUINFO =
    "processor\t: 0\n"
    "model name\t: ARMv6-compatible processor rev 7 (v6l)\n"
    "BogoMIPS\t: 697.95\n"
    "Features\t: half thumb fastmult vfp edsp java tls\n"
    "CPU implementer\t: 0x41\n"
    "CPU architecture: 7\n"
    "CPU variant\t: 0x0\n"
    "CPU part\t: 0xb76\n"
    "CPU revision\t: 7\n"
    "\n"
    "Hardware\t: BCM2835\n"
    "Revision\t: 000e\n"
    "Serial\t\t: 00000000c0ffee00\n";

struct Files {
  std::string mem, cpuinfo, uart, sysfs;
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
  if (setting.empty()) return anonymous_file("hwbridge-mem", nullptr, MEMORY_FILE_SIZE);
  int fd = open(setting.c_str(), O_RDWR | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) < MEMORY_FILE_SIZE &&
      ftruncate(fd, static_cast<off_t>(MEMORY_FILE_SIZE)) != 0) {
    bad_setting("HWBRIDGE_SIM_MEM", "'" + setting + "' is too short for the register blocks and cannot be extended: " +
                                        std::strerror(errno));
  }
  if (fd >= 0) close(fd);
  return setting;
}

void bring_up_board() {
  start_board_clock();
  Settings settings = read_settings();
  open_trace(settings.trace);
  Files& f = files();
  f.mem = memory_file_from(settings.mem);
  route_memory_file(f.mem);
  f.cpuinfo = settings.cpuinfo.empty() ? anonymous_file("hwbridge-cpuinfo", GENERATED_CPUINFO, 0) : settings.cpuinfo;
  read_board_revision(f.cpuinfo);
  configure_gpio(f.mem, settings.inputs, settings.vcd);
  configure_bsc1(settings.i2c);
  configure_spi0(settings.spi);
  f.sysfs_setting = settings.sysfs;
  f.uart = configure_uart(settings.tty, settings.uart_peer, settings.modem_state);
  start_stimulus(settings.stimulus, settings.tty.empty());
  start_control(settings.control);
  f.pid = getpid();
  f.up = true;
}

// The board's end comes after the program's own: a destructor of the
// library runs after every atexit handler and every destructor of a static
// object, so the program's last write is done. Nothing of it runs on _exit,
// a signal or a crash: bytes still in the pty and bits still ahead of the
// waveform's clock are lost then.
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
const char* sysfs_gpio_dir() {
  static std::once_flag once;
  Files& f = files();
  if (f.up) std::call_once(once, [&f] { f.sysfs = configure_sysfs(f.sysfs_setting); });
  return f.sysfs.c_str();
}

}  // namespace hwsim
