// The board revision read from any cpuinfo text. The text goes into the
// virtual board's cpuinfo file and the library reads it afresh; the harness
// works out the answer from the same text on its own: the line chosen
// (the first "Revision" line or else the last one read, in the 119-byte
// pieces the library reads), the code from its first digit, and there the
// character before the line end. A text without any digit there ends the
// process with status 1, which runs in a child.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

// The library's own source of the revision reading, compiled in here so that
// its cached revision (REV) can be cleared before each reading; the linker
// then takes no copy of it from the library.
#include "revision.cpp"

#include "fuzz_check.h"
#include "hwsim/virtual_board.h"

namespace {

constexpr size_t LINE_ROOM = 119;  // the library's 120-byte line, less the NUL

// The line the library ends up with, as a C string.
std::string chosen_line(const std::string& text) {
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    size_t n = end == std::string::npos ? text.size() - at : end - at + 1;
    if (n > LINE_ROOM) n = LINE_ROOM;
    line = text.substr(at, n);
    at += n;
    if (line.compare(0, 8, "Revision") == 0) break;
  }
  return line.substr(0, line.find('\0'));
}

// 1 or 2; 0 when undecidable.
int expected_revision(const std::string& text) {
  std::string line = chosen_line(text);
  size_t digit = line.find_first_of("0123456789");
  if (digit == std::string::npos) return 0;
  std::string code = line.substr(digit);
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
