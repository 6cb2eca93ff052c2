// SPDX-License-Identifier: MIT
#include <cerrno>
#include <cstring>

#include "timing.h"

namespace timing {

namespace {

// Every number of the event (a field, or an element of a field's array) is
// a whole number the tool can count with; t_us is a time from 0 to
// MAX_TIME_US.
bool numbers_fit(const hwsim::TraceEvent& e, std::string& why) {
  auto fits = [](const nlohmann::json& v) {
    // Unsigned values are compared as unsigned: one too large for long long could turn negative in
    // the conversion and slip through the range check below.
    if (v.is_number_unsigned()) return v.get<uint64_t>() <= static_cast<uint64_t>(MAX_TIME_US);
    if (v.is_number_integer()) return v.get<long long>() >= -MAX_TIME_US && v.get<long long>() <= MAX_TIME_US;
    // Fractions are refused here, while strings and other non-numbers pass.
    return !v.is_number();
  };
  for (const auto& [key, value] : e.fields.items()) {
    if (key == "t_us" && !(value.is_number_unsigned() && fits(value))) {
      why = "t_us " + value.dump() + " is not a time from 0 to " + std::to_string(MAX_TIME_US) + " us";
      return false;
    }
    bool ok = fits(value);
    for (size_t i = 0; ok && value.is_array() && i < value.size(); ++i) ok = fits(value[i]);
    if (!ok) {
      why = key + " " + value.dump() + ": not a whole number from " + std::to_string(-MAX_TIME_US) + " to " +
            std::to_string(MAX_TIME_US);
      return false;
    }
  }
  return true;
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
    e = hwsim::parse_event(line);
    // Lines that yield no event name are skipped, though they still count in the line numbers.
    if (e.ev.empty()) continue;
    if (!numbers_fit(e, why)) return refuse(why);
    return true;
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
