// SPDX-License-Identifier: MIT
// The sysfs GPIO stand-in's file system: its files, their contents, and the
// kernel's rules for exports, edges and value-file wake-ups.
#include "sysfs/sysfs_fs.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace hwsysfs {

namespace {

constexpr const char* CONTROL = ".control";
// What kernfs reports for every attribute on top of the edge bits.
constexpr unsigned DEFAULT_POLLMASK = POLLIN | POLLOUT | POLLRDNORM | POLLWRNORM;
constexpr off_t ATTRIBUTE_SIZE = 4096;  // what sysfs shows as every attribute's size

// One exportable line, by its sysfs number.
struct Line {
  int level = 0;
  uint32_t changes = 0;  // modulo 2^31, as the board counts them
  bool exported = false;
  unsigned generation = 0;  // counts exports: a value file belongs to one of them
  int event = 1;            // kernfs starts the event count at 1, a fresh open at 0
  std::string edge = "none";
};

enum class Kind { Export, Unexport, Control, Edge, Value, ChipBase, ChipLabel, ChipNgpio };

struct Handle {
  Kind kind;
  int number;  // sysfs number (lines) or chip base (chips)
  unsigned generation = 0;
  int seen = 0;
  fuse_pollhandle* ph = nullptr;
};

struct State {
  std::mutex lock;
  std::vector<Chip> chips;
  int soc_base = 0;
  std::map<int, Line> lines;  // every number some chip covers
  std::map<uint64_t, Handle> handles;
  uint64_t next_handle = 1;
  std::FILE* log = nullptr;
  Board board;
};

State& state() {
  static State* s = new State;
  return *s;
}

// The parts of a path inside the mount.
struct Node {
  bool valid = false;
  bool dir = false;
  Kind kind = Kind::Export;
  int number = -1;
};

// "gpio18" -> 18 when `name` is prefix + decimal digits.
bool numbered(const std::string& name, const char* prefix, int* number) {
  size_t n = std::strlen(prefix);
  if (name.compare(0, n, prefix) != 0 || name.size() == n || name.size() > n + 9) return false;
  for (size_t i = n; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  *number = std::atoi(name.c_str() + n);
  return true;
}

const Chip* chip_at(State& s, int base) {
  for (const Chip& c : s.chips) {
    if (c.base == base) return &c;
  }
  return nullptr;
}

Node resolve(State& s, const char* path) {
  Node node;
  std::string p(path);
  if (p == "/") {
    node.valid = node.dir = true;
    return node;
  }
  std::string top = p.substr(1, p.find('/', 1) - 1);
  std::string rest = p.size() > top.size() + 1 ? p.substr(top.size() + 2) : "";
  int number = 0;
  if (rest.empty()) {
    if (top == "export") return Node{true, false, Kind::Export, -1};
    if (top == "unexport") return Node{true, false, Kind::Unexport, -1};
    if (top == CONTROL) return Node{true, false, Kind::Control, -1};
  }
  if (numbered(top, "gpiochip", &number)) {
    if (chip_at(s, number) == nullptr) return node;
    if (rest.empty()) return Node{true, true, Kind::ChipBase, number};
    if (rest == "base") return Node{true, false, Kind::ChipBase, number};
    if (rest == "label") return Node{true, false, Kind::ChipLabel, number};
    if (rest == "ngpio") return Node{true, false, Kind::ChipNgpio, number};
    return node;
  }
  if (numbered(top, "gpio", &number)) {
    auto line = s.lines.find(number);
    if (line == s.lines.end() || !line->second.exported) return node;
    if (rest.empty()) return Node{true, true, Kind::Value, number};
    if (rest == "edge") return Node{true, false, Kind::Edge, number};
    if (rest == "value") return Node{true, false, Kind::Value, number};
  }
  return node;
}

bool writable(Kind k) {
  return k == Kind::Export || k == Kind::Unexport || k == Kind::Control || k == Kind::Edge || k == Kind::Value;
}

// The file's text as a read would see it at this moment.
std::string content_of(State& s, const Handle& h) {
  auto line = s.lines.find(h.number);
  switch (h.kind) {
    case Kind::Edge: return line->second.edge + "\n";
    case Kind::Value: return std::to_string(line->second.level) + "\n";
    case Kind::ChipBase: return std::to_string(h.number) + "\n";
    case Kind::ChipLabel: return chip_at(s, h.number)->label + "\n";
    case Kind::ChipNgpio: return std::to_string(chip_at(s, h.number)->ngpio) + "\n";
    case Kind::Control: {
      std::string out;
      for (auto& [number, l] : s.lines) {
        if (!l.exported) continue;
        int open = 0, waiting = 0;
        for (auto& [id, other] : s.handles) {
          if (other.kind != Kind::Value || other.number != number || other.generation != l.generation) continue;
          ++open;
          if (other.ph != nullptr && other.seen == l.event) ++waiting;
        }
        out += "gpio" + std::to_string(number) + " line=" + std::to_string(number - s.soc_base) + " edge=" + l.edge +
               " level=" + std::to_string(l.level) + " open=" + std::to_string(open) +
               " waiting=" + std::to_string(waiting) + " changes=" + std::to_string(l.changes) + "\n";
      }
      return out;
    }
    default: return "";
  }
}

// The kernel's kstrtol(buf, 0, ...): decimal, 0x hex or 0 octal, one optional
// trailing line end, nothing else.
bool parse_number(const std::string& text, long* value) {
  std::string t = text;
  if (!t.empty() && t.back() == '\n') t.pop_back();
  // strtol would skip any leading white space; the kernel takes none.
  if (t.empty() || std::isspace(static_cast<unsigned char>(t[0]))) return false;
  errno = 0;
  char* end = nullptr;
  *value = std::strtol(t.c_str(), &end, 0);
  return errno == 0 && *end == '\0';
}

// The kernel's sysfs_streq: equal, ignoring one trailing line end.
bool word_is(const std::string& text, const char* word) {
  std::string t = text;
  if (!t.empty() && t.back() == '\n') t.pop_back();
  return t == word;
}

// Wakes the waiters on the line's current value file; a value file left open
// from an earlier export belongs to a node that is gone.
void notify(State& s, int number) {
  for (auto& [id, h] : s.handles) {
    if (h.kind == Kind::Value && h.number == number && h.generation == s.lines[number].generation && h.ph != nullptr) {
      fuse_notify_poll(h.ph);
      fuse_pollhandle_destroy(h.ph);
      h.ph = nullptr;
    }
  }
}

constexpr uint32_t CHANGES = 0x7FFFFFFF;  // the counts' range

void count_changes(State& s, int bcm_line, LineCount count) {
  Line& l = s.lines[s.soc_base + bcm_line];
  uint32_t changes = (count.changes - l.changes) & CHANGES;
  if (changes == 0 || changes > CHANGES / 2) return;  // nothing new, or older news
  l.changes = count.changes & CHANGES;
  l.level = count.level;
  if (!l.exported) return;
  bool rose = changes > 1 || count.level == 1;
  bool fell = changes > 1 || count.level == 0;
  bool wanted = l.edge == "both" || (l.edge == "rising" && rose) || (l.edge == "falling" && fell);
  if (!wanted) return;
  ++l.event;
  notify(s, s.soc_base + bcm_line);
}

void change_level(State& s, int bcm_line, int level) {
  const Line& l = s.lines[s.soc_base + bcm_line];
  if (l.level != level) count_changes(s, bcm_line, {level, l.changes + 1});
}

// Where a board counts the line's changes, it starts or stops reporting them.
void watch(State& s, int number, bool watched) {
  int bcm_line = number - s.soc_base;
  if (!s.board.watch || bcm_line < 0 || bcm_line >= SOC_LINES) return;
  LineCount count = s.board.watch(bcm_line, watched);
  if (!watched) return;
  Line& l = s.lines[number];
  l.level = count.level;
  l.changes = count.changes & CHANGES;
}

bool all_digits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The items of a write to the control file, or none when one is malformed.
bool parse_control(const std::string& text, std::vector<std::pair<int, int>>& items) {
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\0' && std::strchr(" ,\n\t", text[i]) != nullptr) {  // strchr finds the NUL too
      ++i;
      continue;
    }
    size_t end = text.find_first_of(" ,\n\t", i);
    std::string item = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
    i = end == std::string::npos ? text.size() : end;
    // Decimal digits only: a number too big for an int is refused, not wrapped.
    size_t eq = item.find('=');
    if (eq == std::string::npos || !all_digits(item.substr(0, eq)) || !all_digits(item.substr(eq + 1))) {
      return false;
    }
    int line = -1, level = -1;
    if (std::from_chars(item.data(), item.data() + eq, line).ec != std::errc() ||
        std::from_chars(item.data() + eq + 1, item.data() + item.size(), level).ec != std::errc() ||
        line >= SOC_LINES || (level != 0 && level != 1)) {
      return false;
    }
    items.emplace_back(line, level);
  }
  return true;
}

int store(State& s, Handle& h, const std::string& text) {
  long number = 0;
  switch (h.kind) {
    case Kind::Export: {
      if (!parse_number(text, &number) || number < 0 || number > INT_MAX) return -EINVAL;
      auto line = s.lines.find(static_cast<int>(number));
      if (line == s.lines.end()) return -EINVAL;
      if (line->second.exported) return -EBUSY;
      Line& l = line->second;
      l.exported = true;
      ++l.generation;
      l.event = 1;
      l.edge = "none";
      watch(s, line->first, true);
      return 0;
    }
    case Kind::Unexport: {
      if (!parse_number(text, &number) || number < 0 || number > INT_MAX) return -EINVAL;
      auto line = s.lines.find(static_cast<int>(number));
      if (line == s.lines.end() || !line->second.exported) return -EINVAL;
      line->second.exported = false;
      watch(s, line->first, false);
      return 0;
    }
    case Kind::Edge: {
      Line& l = s.lines[h.number];
      if (l.generation != h.generation || !l.exported) return -ENODEV;
      for (const char* word : {"none", "rising", "falling", "both"}) {
        if (word_is(text, word)) {
          l.edge = word;
          return 0;
        }
      }
      return -EINVAL;
    }
    case Kind::Value: return -EPERM;  // every line here is an input
    default: return -EIO;
  }
}

const char* name_of(const char* path) { return path[0] == '/' ? path + 1 : path; }

void log_write(State& s, const char* path, const char* buf, size_t size, int result) {
  if (s.log == nullptr) return;
  std::fprintf(s.log, "{\"ev\":\"write\",\"file\":\"%s\",\"data\":[", name_of(path));
  for (size_t i = 0; i < size; ++i) {
    std::fprintf(s.log, i == 0 ? "%u" : ",%u", static_cast<unsigned char>(buf[i]));
  }
  std::fprintf(s.log, "],\"result\":%d}\n", result);
  std::fflush(s.log);
}

// ---------------------------------------------------------------------------
// File system operations

void* op_init(fuse_conn_info*, fuse_config* cfg) {
  // Nothing may be cached: gpioN/ comes and goes, and every read of a value
  // file must reach the line.
  cfg->entry_timeout = 0;
  cfg->attr_timeout = 0;
  cfg->negative_timeout = 0;
  cfg->direct_io = 1;
  cfg->use_ino = 0;
  return nullptr;
}

int op_getattr(const char* path, struct stat* st, fuse_file_info*) {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  Node node = resolve(s, path);
  if (!node.valid) return -ENOENT;
  std::memset(st, 0, sizeof *st);
  st->st_nlink = node.dir ? 2 : 1;
  if (node.dir) {
    st->st_mode = S_IFDIR | 0755;
  } else {
    mode_t mode = node.kind == Kind::Export || node.kind == Kind::Unexport ? 0200 : writable(node.kind) ? 0644 : 0444;
    st->st_mode = S_IFREG | mode;
    st->st_size = ATTRIBUTE_SIZE;
  }
  return 0;
}

int op_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  Node node = resolve(s, path);
  if (!node.valid) return -ENOENT;
  if (!node.dir) return -ENOTDIR;
  std::vector<std::string> names = {".", ".."};
  if (std::strcmp(path, "/") == 0) {
    names.insert(names.end(), {"export", "unexport", CONTROL});
    std::vector<int> bases;
    for (const Chip& c : s.chips) bases.push_back(c.base);
    std::sort(bases.begin(), bases.end());  // by number, whatever the order on the command line
    for (int base : bases) names.push_back("gpiochip" + std::to_string(base));
    for (auto& [number, l] : s.lines) {
      if (l.exported) names.push_back("gpio" + std::to_string(number));
    }
  } else if (node.kind == Kind::ChipBase) {
    names.insert(names.end(), {"base", "label", "ngpio"});
  } else {
    names.insert(names.end(), {"edge", "value"});
  }
  for (const std::string& n : names) fill(buf, n.c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  return 0;
}

int op_open(const char* path, fuse_file_info* fi) {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  Node node = resolve(s, path);
  if (!node.valid) return -ENOENT;
  if (node.dir) return -EISDIR;
  if ((fi->flags & O_ACCMODE) != O_RDONLY && !writable(node.kind)) return -EACCES;
  Handle h{node.kind, node.number};
  if (node.kind == Kind::Edge || node.kind == Kind::Value) h.generation = s.lines[node.number].generation;
  uint64_t id = s.next_handle++;
  s.handles.emplace(id, h);
  fi->fh = id;
  fi->direct_io = 1;
  fi->nonseekable = 0;
  return 0;
}

int op_create(const char*, mode_t, fuse_file_info*) { return -EACCES; }

int op_truncate(const char* path, off_t, fuse_file_info*) {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  Node node = resolve(s, path);
  if (!node.valid) return -ENOENT;
  return writable(node.kind) ? 0 : -EACCES;
}

int op_read(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  Handle& h = s.handles.at(fi->fh);
  if (h.kind == Kind::Export || h.kind == Kind::Unexport) return -EIO;  // write-only attributes
  if (h.kind == Kind::Edge || h.kind == Kind::Value) {
    Line& l = s.lines[h.number];
    if (!l.exported || l.generation != h.generation) return -ENODEV;
    h.seen = l.event;
  }
  std::string text = content_of(s, h);
  if (offset >= static_cast<off_t>(text.size())) return 0;
  size_t n = std::min(size, text.size() - static_cast<size_t>(offset));
  std::memcpy(buf, text.data() + offset, n);
  return static_cast<int>(n);
}

int op_write(const char* path, const char* buf, size_t size, off_t, fuse_file_info* fi) {
  State& s = state();
  std::unique_lock<std::mutex> hold(s.lock);
  Handle& h = s.handles.at(fi->fh);
  std::string text(buf, size);
  if (h.kind == Kind::Control) {
    // Driven with the lock let go: the levels come back through set_level.
    std::vector<std::pair<int, int>> items;
    if (!parse_control(text, items)) return -EINVAL;
    hold.unlock();
    for (auto [line, level] : items) {
      if (!s.board.drive) {
        set_level(line, level);
      } else if (int r = s.board.drive(line, level); r < 0) {
        return r;
      }
    }
    return static_cast<int>(size);
  }
  int r = store(s, h, text);
  int result = r < 0 ? r : static_cast<int>(size);
  log_write(s, path, buf, size, result);
  return result;
}

int op_poll(const char*, fuse_file_info* fi, fuse_pollhandle* ph, unsigned* revents) {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  Handle& h = s.handles.at(fi->fh);
  unsigned mask = DEFAULT_POLLMASK;
  if (h.kind == Kind::Value) {
    Line& l = s.lines[h.number];
    if (!l.exported || l.generation != h.generation || h.seen != l.event) {
      mask |= POLLERR | POLLPRI;
    } else if (ph != nullptr) {
      if (h.ph != nullptr) fuse_pollhandle_destroy(h.ph);
      h.ph = ph;
      ph = nullptr;
    }
  }
  if (ph != nullptr) fuse_pollhandle_destroy(ph);
  *revents = mask;
  return 0;
}

int op_release(const char*, fuse_file_info* fi) {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  auto h = s.handles.find(fi->fh);
  if (h == s.handles.end()) return 0;
  if (h->second.ph != nullptr) fuse_pollhandle_destroy(h->second.ph);
  s.handles.erase(h);
  return 0;
}

}  // namespace

bool set_up(const std::vector<Chip>& chips, Board board) {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  s.chips = chips;
  s.board = std::move(board);
  if (chips.empty()) {
    for (int n = 0; n < SOC_LINES; ++n) s.lines[n];
    return true;
  }
  s.soc_base = chips.front().base;
  for (const Chip& c : chips) {
    for (int n = c.base; n < c.base + c.ngpio; ++n) {
      if (s.lines.count(n) != 0) return false;
      s.lines[n];
    }
  }
  return true;
}

void log_writes_to(std::FILE* log) {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  s.log = log;
}

void set_level(int bcm_line, int level) {
  if (bcm_line < 0 || bcm_line >= SOC_LINES) return;
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  change_level(s, bcm_line, level);
}

void report(int bcm_line, LineCount count) {
  if (bcm_line < 0 || bcm_line >= SOC_LINES) return;
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  count_changes(s, bcm_line, count);
}

const fuse_operations& operations() {
  static const fuse_operations ops = [] {
    fuse_operations o{};
    o.init = op_init;
    o.getattr = op_getattr;
    o.readdir = op_readdir;
    o.open = op_open;
    o.create = op_create;
    o.truncate = op_truncate;
    o.read = op_read;
    o.write = op_write;
    o.poll = op_poll;
    o.release = op_release;
    return o;
  }();
  return ops;
}

}  // namespace hwsysfs
