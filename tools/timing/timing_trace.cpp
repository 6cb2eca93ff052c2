#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "timing.h"

namespace timing {

namespace {

// Every number of the event (a field, or an element of a field's array) is
// a whole number the tool can count with; t_us is a time from 0 to
// MAX_TIME_US.
bool numbers_fit(const hwsim::TraceEvent& e, std::string& why) {
  auto fits = [](const nlohmann::json& v) {
    if (v.is_number_unsigned()) return v.get<uint64_t>() <= static_cast<uint64_t>(MAX_TIME_US);
    if (v.is_number_integer()) return v.get<long long>() >= -MAX_TIME_US && v.get<long long>() <= MAX_TIME_US;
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
    std::fprintf(stderr, "hwbridge-timing: cannot read '%s': %s\n", path.c_str(), std::strerror(errno));
    std::exit(1);
  }
  if (std::fseek(file_, 0, SEEK_CUR) != 0) {
    copy_ = std::tmpfile();
    if (copy_ == nullptr) fail(std::string("no temporary file to keep it in: ") + std::strerror(errno));
  }
}

TraceReader::~TraceReader() {
  std::fclose(file_);
  if (copy_ != nullptr) std::fclose(copy_);
}

void TraceReader::fail(const std::string& why) const {
  if (number_ > 0) {
    std::fprintf(stderr, "hwbridge-timing: %s:%ld: %s\n", path_.c_str(), number_, why.c_str());
  } else {
    std::fprintf(stderr, "hwbridge-timing: %s: %s\n", path_.c_str(), why.c_str());
  }
  std::exit(1);
}

bool TraceReader::next_line(std::string& line) {
  line.clear();
  char buf[65536];
  while (std::fgets(buf, sizeof buf, file_) != nullptr) {
    size_t n = std::strlen(buf);
    if (copy_ != nullptr && std::fwrite(buf, 1, n, copy_) != n) fail("cannot keep it in a temporary file");
    line.append(buf, n);
    if (line.size() > MAX_LINE + 1) {
      ++number_;
      fail("a line longer than " + std::to_string(MAX_LINE) + " bytes");
    }
    if (line.back() == '\n') break;
  }
  if (std::ferror(file_)) fail(std::strerror(errno));
  if (line.empty()) return false;
  ++number_;
  if (line.back() == '\n') line.pop_back();
  return true;
}

bool TraceReader::next(hwsim::TraceEvent& e) {
  std::string line, why;
  while (next_line(line)) {
    e = hwsim::parse_event(line);
    if (e.ev.empty()) continue;
    if (!numbers_fit(e, why)) fail(why);
    return true;
  }
  return false;
}

void TraceReader::rewind() {
  if (copy_ != nullptr) {
    std::fclose(file_);
    file_ = copy_;
    copy_ = nullptr;
  }
  if (std::fseek(file_, 0, SEEK_SET) != 0) fail(std::strerror(errno));
  number_ = 0;
}

}  // namespace timing
