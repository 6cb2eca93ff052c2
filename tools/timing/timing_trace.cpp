// SPDX-License-Identifier: MIT
#include <cerrno>
#include <cstring>

#include "timing.h"

namespace timing {

namespace {

// A field the tool reads and the whole numbers it takes there, from lo to
// hi, in each element of its array for `bytes`; such a field holds nothing
// else. A number of any other field, or of that field's array, is ANY's,
// and whatever else it holds is left alone.
struct Field {
  const char* key;
  long long lo, hi;
  const char* what;  // "a line"
  const char* unit;  // " us", or empty
  bool bytes;
};

const Field FIELDS[] = {
    {"t_us", 0, MAX_TIME_US, "a time", " us", false},
    {"held_us", 0, MAX_TIME_US, "a time", " us", false},
    {"period_ns", 0, MAX_TIME_US * 1000, "a time", " ns", false},
    {"high_ns", 0, MAX_TIME_US * 1000, "a time", " ns", false},
    {"gpio", 0, LAST_LINE, "a line", "", false},
    {"v", 0, 1, "a level", "", false},
    {"fn", 0, 7, "a function", "", false},
    {"cs", 0, 3, "a chip select", "", false},
    {"mode", 0, 3, "an SPI mode", "", false},
    {"addr", 0, 127, "an I2C address", "", false},
    {"result", 0, 4, "an I2C result", "", false},
    {"data", 0, 255, "a byte", "", true},
    {"out", 0, 255, "a byte", "", true},
    {"in", 0, 255, "a byte", "", true},
};
const Field ANY = {"", -MAX_TIME_US, MAX_TIME_US, "a whole number", "", false};

// The fields an event of a kind cannot go without.
const std::pair<const char*, const char*> NEEDED[] = {
    {"fsel", "gpio"}, {"fsel", "fn"},    {"pull", "gpio"}, {"level", "gpio"},
    {"level", "v"},   {"input", "gpio"}, {"input", "v"},
};

const Field& field(const std::string& key) {
  for (const Field& f : FIELDS) {
    if (key == f.key) return f;
  }
  return ANY;
}

// A value as the line has it, shortened: the parser keeps -0 as a signed 0.
std::string shown(const nlohmann::json& v) {
  if (v.is_number_integer() && !v.is_number_unsigned() && v.get<long long>() == 0) return "-0";
  std::string text = v.dump();
  return text.size() > 40 ? text.substr(0, 37) + "..." : text;
}

std::string not_one(const std::string& key, const std::string& text, const Field& f) {
  return key + " " + text + " is not " + f.what + " from " + std::to_string(f.lo) + " to " + std::to_string(f.hi) +
         f.unit;
}

// A number of the field, or what is no number where the field needs one.
bool fits(const std::string& key, const nlohmann::json& v, const Field& f, std::string& why) {
  if (!v.is_number() && &f == &ANY) return true;
  bool ok = false;
  if (v.is_number_unsigned()) {
    ok = v.get<uint64_t>() <= static_cast<uint64_t>(f.hi);
  } else if (v.is_number_integer()) {
    auto n = v.get<long long>();
    if (n == 0 && f.lo == 0) {
      why = key + " -0: " + f.what + " from 0 to " + std::to_string(f.hi) + f.unit + " has no sign";
      return false;
    }
    ok = n >= f.lo && n <= f.hi;
  }
  if (!ok) why = not_one(key, shown(v), f);
  return ok;
}

// Every number of the event is one the tool can count with, as its field
// has them; the events of a line name it.
bool numbers_fit(const hwsim::TraceEvent& e, std::string& why) {
  for (const auto& [key, value] : e.fields.items()) {
    const Field& f = field(key);
    if (value.is_array() && (f.bytes || &f == &ANY)) {
      for (const auto& element : value) {
        if (!fits(key, element, f, why)) return false;
      }
    } else if (f.bytes) {
      why = key + " " + shown(value) + " is not an array of bytes";
      return false;
    } else if (!fits(key, value, f, why)) {
      return false;
    }
  }
  for (const auto& [ev, key] : NEEDED) {
    if (e.ev == ev && !e.fields.contains(key)) {
      why = e.ev + " without " + key;
      return false;
    }
  }
  return true;
}

// Why a line the parser does not take is refused: an object holding a
// number too large for a double (1e400), which the parser cannot keep.
// Empty for any other line, which is no event.
std::string overflow_in(const std::string& line) {
  bool object = false;
  std::string key;  // the last of the object's own
  auto seen = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (depth == 0 && event == nlohmann::json::parse_event_t::object_start) object = true;
    if (depth == 1 && event == nlohmann::json::parse_event_t::key) key = parsed.get<std::string>();
    return true;
  };
  try {
    if (!nlohmann::json::parse(line, seen).is_discarded()) return "";
  } catch (const nlohmann::json::out_of_range& overflow) {
    // "[json.exception.out_of_range.406] number overflow parsing '1e400'"
    std::string text = overflow.what();
    size_t open = text.find('\''), close = text.rfind('\'');
    if (open != std::string::npos && close > open) text = text.substr(open + 1, close - open - 1);
    return object ? not_one(key, text, field(key)) : "";
  } catch (const nlohmann::json::exception&) {
  }
  return "";
}

// The line's event, none for a line that is no JSON object; false, saying
// why, for an object with a number that does not fit.
bool read_event(const std::string& line, hwsim::TraceEvent& e, std::string& why) {
  e = hwsim::parse_event(line);
  if (e.fields.is_object()) return numbers_fit(e, why);
  why = overflow_in(line);
  return why.empty();
}

}  // namespace

TraceReader::TraceReader(const std::string& path) : path_(path) {
  file_ = std::fopen(path.c_str(), "r");
  if (file_ == nullptr) {
    refusal_ = "cannot read '" + path + "': " + std::strerror(errno);
  } else if (std::fseek(file_, 0, SEEK_CUR) != 0 && (copy_ = std::tmpfile()) == nullptr) {
    refuse(std::string("no temporary file to keep it in: ") + std::strerror(errno));
  }
}

TraceReader::~TraceReader() {
  if (file_ != nullptr) std::fclose(file_);
  if (copy_ != nullptr) std::fclose(copy_);
}

// Returns false so that a reader can record the reason and stop in one statement. The line number
// is left out while no line has been counted.
bool TraceReader::refuse(const std::string& why) {
  refusal_ = path_ + (number_ > 0 ? ":" + std::to_string(number_) : "") + ": " + why;
  return false;
}

bool TraceReader::next_line(std::string& line) {
  line.clear();
  int c;
  while ((c = getc_unlocked(file_)) != EOF) {
    // Copied before the newline check, so that the copy keeps its line ends too.
    if (copy_ != nullptr && putc_unlocked(c, copy_) == EOF) return refuse("cannot keep it in a temporary file");
    if (c == '\n') break;
    // Tested before appending, so a line of exactly MAX_LINE bytes is still accepted.
    if (line.size() == MAX_LINE) {
      ++number_;
      return refuse("a line longer than " + std::to_string(MAX_LINE) + " bytes");
    }
    line += static_cast<char>(c);
  }
  if (std::ferror(file_)) return refuse(std::strerror(errno));
  // A last line without a newline still counts as a line; only an empty rest ends the trace.
  if (c == EOF && line.empty()) return false;
  ++number_;
  return true;
}

bool TraceReader::next(hwsim::TraceEvent& e) {
  std::string line, why;
  while (refusal_.empty() && next_line(line)) {
    if (!read_event(line, e, why)) return refuse(why);
    if (!e.ev.empty()) return true;
  }
  return false;
}

void TraceReader::rewind() {
  if (!refusal_.empty()) return;
  // The copy takes the place of the input, so the first pass must have run to its end. Clearing
  // copy_ stops the second pass from writing and the destructor from closing the same file twice.
  if (copy_ != nullptr) {
    std::fclose(file_);
    file_ = copy_;
    copy_ = nullptr;
  }
  if (std::fseek(file_, 0, SEEK_SET) != 0) refuse(std::strerror(errno));
  number_ = 0;
}

}  // namespace timing
