// hwbridge-sysfs: a FUSE file system that acts as the kernel's sysfs GPIO
// directory (/sys/class/gpio), so that pin-change callbacks can be run and
// checked on a PC.
//
//   hwbridge-sysfs [--log FILE] [--chip BASE[:LABEL[:NGPIO]]]... MOUNTPOINT
//
// It keeps to what the kernel does where a caller could tell the difference:
// a number written to `export` makes gpioN/ with `edge` and `value` (a second
// export of the same line is EBUSY, a number no chip covers EINVAL);
// `unexport` removes it (EINVAL when it is not exported); `value` reads "0\n"
// or "1\n"; a freshly opened value file reports POLLPRI|POLLERR until it is
// read, and afterwards once per level change in the direction `edge` selects.
// A value file that stays open across an unexport reads ENODEV from then on.
//
// Each --chip presents gpiochipBASE/ (base, label, ngpio) and numbers lines
// from BASE. The first one is the SoC's GPIO (54 lines by default, label
// "pinctrl-bcm2835"); further ones only take part in the numbering. Without
// --chip, the SoC's lines are numbered from 0 and no gpiochip is shown.
//
// The control file `.control` at the top of the mount drives the SoC's input
// levels: write "LINE=LEVEL" items (BCM line numbers, separated by spaces,
// commas or line ends). Reading it gives one line per exported GPIO:
//   gpio18 line=18 edge=rising level=0 open=1 waiting=1
// where `open` counts the value files open on it and `waiting` those that
// are blocked in poll with nothing new to report.
//
// With --log, every write to the sysfs files (not to .control) is logged as
// one JSON line, byte for byte, with what the write returned:
//   {"ev":"write","file":"export","data":[49,56],"result":2}
#define FUSE_USE_VERSION 312

#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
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

namespace {

constexpr int SOC_LINES = 54;
constexpr const char* SOC_LABEL = "pinctrl-bcm2835";
constexpr const char* CONTROL = ".control";
// What kernfs reports for every attribute on top of the edge bits.
constexpr unsigned DEFAULT_POLLMASK = POLLIN | POLLOUT | POLLRDNORM | POLLWRNORM;
constexpr off_t ATTRIBUTE_SIZE = 4096;  // what sysfs shows as every attribute's size

struct Chip {
  int base;
  std::string label;
  int ngpio;
};

// One exportable line, by its sysfs number.
struct Line {
  int level = 0;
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

bool writable(Kind k) { return k == Kind::Export || k == Kind::Unexport || k == Kind::Control || k == Kind::Edge || k == Kind::Value; }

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
               " waiting=" + std::to_string(waiting) + "\n";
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
    if (h.kind == Kind::Value && h.number == number && h.generation == s.lines[number].generation &&
        h.ph != nullptr) {
      fuse_notify_poll(h.ph);
      fuse_pollhandle_destroy(h.ph);
      h.ph = nullptr;
    }
  }
}

void set_level(State& s, int bcm_line, int level) {
  Line& l = s.lines[s.soc_base + bcm_line];
  if (l.level == level) return;
  l.level = level;
  if (!l.exported) return;
  bool wanted = l.edge == "both" || (l.edge == "rising" && level == 1) || (l.edge == "falling" && level == 0);
  if (!wanted) return;
  ++l.event;
  notify(s, s.soc_base + bcm_line);
}

bool all_digits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

int control(State& s, const std::string& text) {
  std::vector<std::pair<int, int>> items;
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
      return -EINVAL;
    }
    const char* end_of_item = item.data() + item.size();
    int line = -1, level = -1;
    if (std::from_chars(item.data(), item.data() + eq, line).ec != std::errc() ||
        std::from_chars(item.data() + eq + 1, end_of_item, level).ec != std::errc() || line >= SOC_LINES ||
        (level != 0 && level != 1)) {
      return -EINVAL;
    }
    items.emplace_back(line, level);
  }
  for (auto [line, level] : items) set_level(s, line, level);
  return 0;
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
      return 0;
    }
    case Kind::Unexport: {
      if (!parse_number(text, &number) || number < 0 || number > INT_MAX) return -EINVAL;
      auto line = s.lines.find(static_cast<int>(number));
      if (line == s.lines.end() || !line->second.exported) return -EINVAL;
      line->second.exported = false;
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
    mode_t mode = node.kind == Kind::Export || node.kind == Kind::Unexport ? 0200
                  : writable(node.kind)                                    ? 0644
                                                                           : 0444;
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
  std::lock_guard<std::mutex> hold(s.lock);
  Handle& h = s.handles.at(fi->fh);
  std::string text(buf, size);
  if (h.kind == Kind::Control) {
    int r = control(s, text);
    return r < 0 ? r : static_cast<int>(size);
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

constexpr const char* USAGE =
    "usage: hwbridge-sysfs [--log FILE] [--chip BASE[:LABEL[:NGPIO]]]... MOUNTPOINT [FUSE options]\n";

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr, "hwbridge-sysfs: %s\n%s", why, USAGE);
  std::exit(2);
}

Chip parse_chip(const std::string& text, bool first) {
  Chip c{0, first ? SOC_LABEL : "", first ? SOC_LINES : 0};
  size_t colon = text.find(':');
  std::string base = text.substr(0, colon);
  char* end = nullptr;
  long b = std::strtol(base.c_str(), &end, 10);
  if (base.empty() || *end != '\0' || b < 0 || b > 100000) usage(("bad chip '" + text + "'").c_str());
  c.base = static_cast<int>(b);
  if (colon != std::string::npos) {
    std::string rest = text.substr(colon + 1);
    size_t colon2 = rest.find(':');
    c.label = rest.substr(0, colon2);
    if (colon2 != std::string::npos) c.ngpio = std::atoi(rest.c_str() + colon2 + 1);
  }
  if (c.label.empty() || c.ngpio <= 0 || (first && c.ngpio < SOC_LINES)) {
    usage(("bad chip '" + text + "' (the first needs 54 lines or more; others need LABEL:NGPIO)").c_str());
  }
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  State& s = state();
  std::vector<char*> fuse_args = {argv[0]};
  const char* log_path = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--log" || a == "--chip") && i + 1 >= argc) usage((a + " needs a value").c_str());
    if (a == "--log") {
      log_path = argv[++i];
    } else if (a == "--chip") {
      s.chips.push_back(parse_chip(argv[++i], s.chips.empty()));
    } else if (a == "-h" || a == "--help") {
      std::fputs(USAGE, stdout);
      return 0;
    } else {
      fuse_args.push_back(argv[i]);
    }
  }
  if (fuse_args.size() < 2) usage("no mount point");

  if (s.chips.empty()) {
    for (int n = 0; n < SOC_LINES; ++n) s.lines[n];
  } else {
    s.soc_base = s.chips.front().base;
    for (const Chip& c : s.chips) {
      for (int n = c.base; n < c.base + c.ngpio; ++n) {
        if (s.lines.count(n) != 0) usage("chips overlap");
        s.lines[n];
      }
    }
  }
  if (log_path != nullptr) {
    s.log = std::fopen(log_path, "a");
    if (s.log == nullptr) {
      std::perror(log_path);
      return 2;
    }
  }

  static char foreground[] = "-f";
  // max_idle_threads spelled out: libfuse 3.14 otherwise warns about its own
  // default on every start.
  static char options[] = "-ofsname=hwbridge-sysfs,subtype=hwbridge-sysfs,max_idle_threads=8";
  fuse_args.push_back(foreground);
  fuse_args.push_back(options);

  fuse_operations ops{};
  ops.init = op_init;
  ops.getattr = op_getattr;
  ops.readdir = op_readdir;
  ops.open = op_open;
  ops.create = op_create;
  ops.truncate = op_truncate;
  ops.read = op_read;
  ops.write = op_write;
  ops.poll = op_poll;
  ops.release = op_release;
  return fuse_main(static_cast<int>(fuse_args.size()), fuse_args.data(), &ops, nullptr);
}
