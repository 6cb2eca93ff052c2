// The virtual board: brings itself up on first use, then routes every
// register access of the library to the block that the accessed address maps.
// It learns where the library mapped a block from the mapping itself: the
// offset of the memory file that an address falls in, as /proc/self/maps
// shows it.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "gpio_model.h"
#include "hwsim/bus.h"
#include "hwsim/test_api.h"
#include "hwsim/virtual_board.h"
#include "model.h"
#include "modules.h"
#include "settings.h"
#include "trace.h"
#include "uart_peer.h"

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

struct MappedPage {
  uintptr_t va;
  Block* block;  // null: a page of the memory file that no block models
};

struct Board {
  std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
  std::recursive_mutex lock;
  Settings settings;
  std::string mem_path, cpuinfo_path, uart_path, sysfs_path;
  bool mem_known = false;
  dev_t mem_dev = 0;
  ino_t mem_ino = 0;
  int revision = 2;
  std::map<uint32_t, Block*> blocks;
  std::vector<MappedPage> pages;
  std::unordered_map<uintptr_t, test::AccessCount> counts;
  bool recording = false;
  std::vector<test::Access> recorded;
};

Board& state() {
  static Board* b = new Board;  // never destroyed: peers may still run at exit
  return *b;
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
// extended (sparsely) when it can be opened and is shorter.
void note_memory_file(Board& b) {
  if (b.settings.mem.empty()) {
    b.mem_path = anonymous_file("hwbridge-mem", nullptr, MEMORY_FILE_SIZE);
  } else {
    b.mem_path = b.settings.mem;
    int fd = open(b.mem_path.c_str(), O_RDWR | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<uint64_t>(st.st_size) < MEMORY_FILE_SIZE) {
      if (ftruncate(fd, static_cast<off_t>(MEMORY_FILE_SIZE)) != 0) std::perror("hwbridge-sim: memory file");
    }
    if (fd >= 0) close(fd);
  }
  struct stat st {};
  if (stat(b.mem_path.c_str(), &st) == 0) {
    b.mem_known = true;
    b.mem_dev = st.st_dev;
    b.mem_ino = st.st_ino;
  }
}

// What the board's cpuinfo makes of it, read the way programs on the board
// read it: the "Revision" line (or else the last line), from its first digit
// on, and there the character before the line end; 2 or 3 is a revision-1
// board.
int revision_from(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return 2;
  char line[120] = "";
  while (std::fgets(line, sizeof line, f) != nullptr && std::strncmp(line, "Revision", 8) != 0) {
  }
  std::fclose(f);
  const char* code = std::strpbrk(line, "0123456789");
  size_t n = code != nullptr ? std::strlen(code) : 0;
  return n >= 2 && (code[n - 2] == '2' || code[n - 2] == '3') ? 1 : 2;
}

void bring_up(Board& b) {
  b.settings = read_settings();
  open_trace(b.settings.trace);
  note_memory_file(b);
  b.cpuinfo_path = b.settings.cpuinfo.empty() ? anonymous_file("hwbridge-cpuinfo", GENERATED_CPUINFO, 0)
                                              : b.settings.cpuinfo;
  b.revision = revision_from(b.cpuinfo_path);
  configure_gpio(b.mem_path, b.settings.inputs, b.settings.vcd);
  configure_bsc1(b.settings.i2c);
  configure_spi0(b.settings.spi);
  b.sysfs_path = configure_sysfs(b.settings.sysfs);
  b.uart_path = configure_uart(b.settings.tty, b.settings.uart_peer, b.settings.modem_state);
}

Board& board() {
  static bool up = (bring_up(state()), true);
  (void)up;
  return state();
}

// Finds the memory-file page behind `va`, caching what it finds. The library
// maps each block once and never moves it, so a page, once found, stays.
const MappedPage* page_of(Board& b, uintptr_t va) {
  uintptr_t page = va & ~static_cast<uintptr_t>(PAGE_SIZE - 1);
  for (const MappedPage& p : b.pages) {
    if (p.va == page) return &p;
  }
  if (!b.mem_known) return nullptr;
  std::FILE* maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr) return nullptr;
  char line[512];
  const MappedPage* found = nullptr;
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long long start = 0, end = 0, offset = 0, inode = 0;
    unsigned dev_major = 0, dev_minor = 0;
    if (std::sscanf(line, "%llx-%llx %*s %llx %x:%x %llu", &start, &end, &offset, &dev_major, &dev_minor,
                    &inode) != 6 ||
        page < start || page >= end) {
      continue;
    }
    if (inode == b.mem_ino && makedev(dev_major, dev_minor) == b.mem_dev) {
      auto phys = static_cast<uint32_t>(offset + (page - start));
      auto block = b.blocks.find(phys);
      b.pages.push_back(MappedPage{page, block == b.blocks.end() ? nullptr : block->second});
      found = &b.pages.back();
    }
    break;
  }
  std::fclose(maps);
  return found;
}

void count(Board& b, uintptr_t va, bool write, uint32_t value) {
  test::AccessCount& c = b.counts[va];
  ++(write ? c.writes : c.reads);
  if (b.recording) b.recorded.push_back(test::Access{va, write, value});
}

}  // namespace

std::recursive_mutex& board_lock() { return state().lock; }

uint64_t now_us() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - state().t0)
          .count());
}

void register_block(uint32_t phys_base, Block* block) { state().blocks[phys_base] = block; }

int board_revision() { return state().revision; }  // set before any part asks

int header_line(int board_pin) {
  static constexpr int LINES[] = {-1, -1, 18, 23, 24, 25, 4, 17, -1, 22, 8, 10, 9, 11};
  if (board_pin == 8) return board_revision() == 1 ? 21 : 27;
  return board_pin >= 0 && board_pin <= 13 ? LINES[board_pin] : -1;
}

uint32_t bus_load(volatile unsigned int* reg) {
  Board& b = board();
  std::lock_guard<std::recursive_mutex> guard(b.lock);
  auto va = reinterpret_cast<uintptr_t>(reg);
  const MappedPage* p = page_of(b, va);
  uint32_t value = p != nullptr && p->block != nullptr ? p->block->read(va % PAGE_SIZE, reg) : *reg;
  count(b, va, false, value);
  return value;
}

void bus_store(volatile unsigned int* reg, uint32_t word) {
  Board& b = board();
  std::lock_guard<std::recursive_mutex> guard(b.lock);
  auto va = reinterpret_cast<uintptr_t>(reg);
  const MappedPage* p = page_of(b, va);
  if (p != nullptr && p->block != nullptr) {
    p->block->write(va % PAGE_SIZE, word, reg);
  } else {
    *reg = word;
  }
  count(b, va, true, word);
}

const char* memory_file() { return board().mem_path.c_str(); }
const char* cpuinfo_file() { return board().cpuinfo_path.c_str(); }
const char* uart_device() { return board().uart_path.c_str(); }
const char* sysfs_gpio_dir() { return board().sysfs_path.c_str(); }

namespace test {

AccessCount accesses_at(const volatile void* addr) {
  Board& b = board();
  std::lock_guard<std::recursive_mutex> guard(b.lock);
  auto it = b.counts.find(reinterpret_cast<uintptr_t>(addr));
  return it == b.counts.end() ? AccessCount{} : it->second;
}

void reset_access_counts() {
  Board& b = board();
  std::lock_guard<std::recursive_mutex> guard(b.lock);
  b.counts.clear();
}

void record_accesses(bool on) {
  Board& b = board();
  std::lock_guard<std::recursive_mutex> guard(b.lock);
  b.recording = on;
  b.recorded.clear();
}

std::vector<Access> recorded_accesses() {
  Board& b = board();
  std::lock_guard<std::recursive_mutex> guard(b.lock);
  return b.recorded;
}

std::vector<Access> accesses_during(const std::function<void()>& operation) {
  record_accesses(true);
  operation();
  std::vector<Access> seen = recorded_accesses();
  record_accesses(false);
  return seen;
}

void set_input(unsigned line, int level) { set_input_level(line, level); }
int line_level(unsigned line) { return level_of(line); }
unsigned line_function(unsigned line) { return function_of(line); }

}  // namespace test

}  // namespace hwsim
