// SPDX-License-Identifier: MIT
// The sysfs emulator's file operations, driven in-process by any sequence of
// opens, writes, reads and releases on export, unexport, gpioN/edge,
// gpioN/value and .control. Beside the emulator the harness keeps its own
// account of the kernel's rules (which lines are exported, each line's edge
// and level) and checks every answer against it.
//
// Input: a list of operations, each one byte of operation, handle slot and
// file, one byte of line, then for writes a length byte and that many bytes.
// The file system's own source, compiled in so that its operations and
// state can be reached from here.
#include <array>
#include <optional>

#include "../sim/src/sysfs/sysfs_fs.cpp"
#include "fuzz_check.h"

using namespace hwsysfs;

namespace {

constexpr int LINES = 54;
constexpr int SLOTS = 4;

struct Expected {
  bool exported = false;
  std::string edge = "none";
  int level = 0;
};

struct Open {
  uint64_t fh = 0;
  std::string path;
  Kind kind = Kind::Export;
  int line = -1;
};

// The kernel's kstrtol reading of what is written to export or unexport.
std::optional<long> number_of(const std::string& text) {
  long n = 0;
  if (!parse_number(text, &n)) return std::nullopt;
  return n;
}

// LINE=LEVEL in decimal digits only (leading zeros allowed), the line below
// LINES and the level 0 or 1.
std::optional<std::pair<int, int>> control_item(const std::string& item) {
  auto digits = [](const std::string& t) {
    return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
  };
  size_t eq = item.find('=');
  if (eq == std::string::npos) return std::nullopt;
  std::string line = item.substr(0, eq), level = item.substr(eq + 1);
  if (!digits(line) || !digits(level)) return std::nullopt;
  line.erase(0, line.find_first_not_of('0'));  // all zeros leave it empty: 0
  level.erase(0, level.find_first_not_of('0'));
  if (line.size() > 3 || level.size() > 1) return std::nullopt;
  int n = line.empty() ? 0 : std::stoi(line);
  if (n >= LINES || (!level.empty() && level != "1")) return std::nullopt;
  return std::make_pair(n, level.empty() ? 0 : 1);
}

struct Harness {
  std::array<Expected, LINES> lines{};
  std::array<std::optional<Open>, SLOTS> slots{};

  Harness() {
    if (state().lines.empty()) FUZZ_CHECK(set_up({}));  // the SoC's lines from 0, no gpiochip
  }

  ~Harness() {
    for (auto& o : slots) close(o);
    // Leave no line exported for the next input.
    State& s = state();
    for (auto& [number, l] : s.lines) l = Line{};
  }

  void close(std::optional<Open>& o) {
    if (!o) return;
    fuse_file_info fi{};
    fi.fh = o->fh;
    FUZZ_CHECK(op_release(o->path.c_str(), &fi) == 0);
    o.reset();
  }

  void open(int slot, int file, int line, bool for_write) {
    close(slots[slot]);
    static const char* const NAMES[] = {"/export", "/unexport", "/.control", "edge", "value"};
    std::string path = file < 3 ? NAMES[file] : "/gpio" + std::to_string(line) + "/" + NAMES[file];
    fuse_file_info fi{};
    fi.flags = for_write ? O_WRONLY : O_RDONLY;
    int r = op_open(path.c_str(), &fi);
    bool there = file < 3 || (line < LINES && lines[line].exported);
    FUZZ_CHECK((r == 0) == there);
    if (r != 0) {
      FUZZ_CHECK(r == -ENOENT);
      return;
    }
    static const Kind KINDS[] = {Kind::Export, Kind::Unexport, Kind::Control, Kind::Edge, Kind::Value};
    slots[slot] = Open{fi.fh, path, KINDS[file], file < 3 ? -1 : line};
  }

  void write(int slot, const std::string& text) {
    if (!slots[slot]) return;
    Open& o = *slots[slot];
    fuse_file_info fi{};
    fi.fh = o.fh;
    int r = op_write(o.path.c_str(), text.data(), text.size(), 0, &fi);
    FUZZ_CHECK(r == static_cast<int>(text.size()) || r < 0);
    int want = expect_write(o, text);
    FUZZ_CHECK(r == (want < 0 ? want : static_cast<int>(text.size())));
  }

  // What the kernel answers, and its effect on the account.
  int expect_write(const Open& o, const std::string& text) {
    switch (o.kind) {
      case Kind::Export:
      case Kind::Unexport: {
        std::optional<long> n = number_of(text);
        if (!n || *n < 0 || *n >= LINES) return -EINVAL;
        Expected& l = lines[static_cast<size_t>(*n)];
        if (o.kind == Kind::Export) {
          if (l.exported) return -EBUSY;
          l.exported = true;
          l.edge = "none";
        } else {
          if (!l.exported) return -EINVAL;
          l.exported = false;
        }
        return 0;
      }
      case Kind::Edge: {
        if (!lines[o.line].exported || !current(o)) return -ENODEV;
        std::string t = text;
        if (!t.empty() && t.back() == '\n') t.pop_back();
        if (t != "none" && t != "rising" && t != "falling" && t != "both") return -EINVAL;
        lines[o.line].edge = t;
        return 0;
      }
      case Kind::Value: return -EPERM;
      case Kind::Control: return expect_control(text);
      default: return -EIO;
    }
  }

  // All items or none: a bad item anywhere changes no level.
  int expect_control(const std::string& text) {
    std::vector<std::pair<int, int>> items;
    size_t i = 0;
    while (i < text.size()) {
      size_t start = text.find_first_not_of(" ,\n\t", i);
      if (start == std::string::npos) break;
      size_t end = text.find_first_of(" ,\n\t", start);
      std::string item = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      i = end == std::string::npos ? text.size() : end;
      std::optional<std::pair<int, int>> parsed = control_item(item);
      if (!parsed) return -EINVAL;
      items.push_back(*parsed);
    }
    for (auto [line, level] : items) lines[line].level = level;
    return 0;
  }

  // Whether the open file still belongs to the line's present export.
  bool current(const Open& o) {
    State& s = state();
    return s.handles.at(o.fh).generation == s.lines[o.line].generation;
  }

  void read(int slot) {
    if (!slots[slot]) return;
    Open& o = *slots[slot];
    fuse_file_info fi{};
    fi.fh = o.fh;
    char buf[4096];
    int r = op_read(o.path.c_str(), buf, sizeof buf, 0, &fi);
    switch (o.kind) {
      case Kind::Export:
      case Kind::Unexport: FUZZ_CHECK(r == -EIO); break;
      case Kind::Edge:
      case Kind::Value:
        if (!lines[o.line].exported || !current(o)) {
          FUZZ_CHECK(r == -ENODEV);
        } else if (o.kind == Kind::Edge) {
          FUZZ_CHECK(std::string(buf, r) == lines[o.line].edge + "\n");
        } else {
          FUZZ_CHECK(std::string(buf, r) == std::to_string(lines[o.line].level) + "\n");
        }
        break;
      case Kind::Control: {
        std::string got(buf, r > 0 ? r : 0);
        for (int n = 0; n < LINES; ++n) {
          if (!lines[n].exported) continue;
          std::string head = "gpio" + std::to_string(n) + " line=" + std::to_string(n) + " edge=" + lines[n].edge +
                             " level=" + std::to_string(lines[n].level) + " open=";
          FUZZ_CHECK(got.find(head) != std::string::npos);
        }
        FUZZ_CHECK(r >= 0);
        break;
      }
      default: break;
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Harness h;
  size_t at = 0;
  while (at + 2 <= size) {
    int op = data[at] & 3, slot = (data[at] >> 2) & (SLOTS - 1), file = (data[at] >> 4) % 5;
    int line = data[at + 1] % (LINES + 2);  // two past the end: a line no chip has
    at += 2;
    switch (op) {
      case 0: h.open(slot, file, line, true); break;
      case 1: h.open(slot, file, line, false); break;
      case 2: {
        size_t n = at < size ? data[at++] % 24 : 0;
        n = std::min(n, size - at);
        h.write(slot, std::string(reinterpret_cast<const char*>(data) + at, n));
        at += n;
        break;
      }
      case 3: h.read(slot); break;
    }
  }
  return 0;
}
