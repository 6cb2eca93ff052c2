// SPDX-License-Identifier: MIT
// The board revision read from any cpuinfo text. The text goes into the
// virtual board's cpuinfo file and the library reads it afresh; the harness
// works out the answer from the same text on its own: the line chosen (the
// first "Revision" line or else the last one read, in the 119-byte pieces the
// library reads), then the code's fields when that Revision line is whole and
// holds a hex code, else the character before the line end of the text from
// its first digit. A text without any digit there ends the process with
// status 1, which runs in a child.
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

// The library's own sources of the revision reading, compiled in here so
// that what they keep (REV, the cpuinfo line read) can be cleared before each
// reading; the linker then takes no copy of them from the library.
#include "fuzz_check.h"
#include "hwsim/virtual_board.h"
#include "revision.cpp"
#include "revision_code.cpp"

namespace {

constexpr size_t LINE_ROOM = 119;  // the library's 120-byte line, less the NUL

struct Chosen {
  std::string line;  // as a C string: up to its first NUL
  bool revision;     // the line begins with "Revision" and ended the search
  bool whole;        // it holds its line end, or nothing follows it
};

// The line the library ends up with.
Chosen chosen_line(const std::string& text) {
  Chosen c{"", false, true};
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    size_t n = end == std::string::npos ? text.size() - at : end - at + 1;
    if (n > LINE_ROOM) n = LINE_ROOM;
    c.line = text.substr(at, n);
    at += n;
    c.revision = c.line.compare(0, 8, "Revision") == 0;
    if (c.revision) break;
  }
  c.line = c.line.substr(0, c.line.find('\0'));
  c.whole = c.line.find('\n') != std::string::npos || at == text.size();
  return c;
}

bool hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// From the code's fields: a new-style code (bit 23) is revision 2 when its
// processor field is 0 to 3 (BCM2835 to BCM2711) and refused (-1) past that;
// an old-style board number 2 or 3 is revision 1, any other 2. 0 when the
// line holds no such code.
int revision_from_code(const Chosen& c) {
  if (!c.revision || !c.whole) return 0;
  size_t colon = c.line.find(':');
  if (colon == std::string::npos) return 0;
  size_t first = c.line.find_first_not_of(" \t", colon + 1);
  if (first == std::string::npos) return 0;
  size_t last = first;
  while (last < c.line.size() && hex(c.line[last])) ++last;
  size_t digits = last - first;
  if (digits == 0 || digits > 8) return 0;
  if (last < c.line.size() && std::string(" \t\n").find(c.line[last]) == std::string::npos) return 0;
  uint32_t code = static_cast<uint32_t>(std::stoul(c.line.substr(first, digits), nullptr, 16));
  // New style: the 40-pin header. (A processor past the BCM2711's is refused
  // where start-up decides the SoC, before any revision is asked for.)
  if ((code & 0x800000u) != 0) return 2;
  uint32_t board = code & 0xFFFFu;
  return board == 2 || board == 3 ? 1 : 2;
}

// 1 or 2; 0 when the process ends (undecidable, or refused). Without a code
// to read, the character before the line end of the text from its first
// digit decides.
int expected_revision(const std::string& text) {
  Chosen c = chosen_line(text);
  int by_code = revision_from_code(c);
  if (by_code != 0) return by_code;
  size_t digit = c.line.find_first_of("0123456789");
  if (digit == std::string::npos) return 0;
  std::string code = c.line.substr(digit);
  char last = code.size() >= 2 ? code[code.size() - 2] : '\0';
  return last == '2' || last == '3' ? 1 : 2;
}

void write_cpuinfo(const std::string& text) {
  std::FILE* f = std::fopen(hwsim::cpuinfo_file(), "w");
  FUZZ_CHECK(f != nullptr);
  FUZZ_CHECK(std::fwrite(text.data(), 1, text.size(), f) == text.size());
  FUZZ_CHECK(std::fclose(f) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  write_cpuinfo(text);
  int want = expected_revision(text);
  REV = 0;
  hwb::cpuinfo_read = false;
  if (want == 0) {
    pid_t child = fork();
    FUZZ_CHECK(child >= 0);
    if (child == 0) {
      std::freopen("/dev/null", "w", stderr);
      keep_exit_status();
      getBoardRev();
      _exit(0);
    }
    int status = 0;
    FUZZ_CHECK(wait_for(child, &status));
    FUZZ_CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    return 0;
  }
  FUZZ_CHECK(getBoardRev() == want);
  // The BSC template follows the revision.
  FUZZ_CHECK(bsc0.physAddr == (want == 1 ? bsc_rev1 : bsc_rev2).physAddr);
  return 0;
}
