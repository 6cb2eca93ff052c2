// SPDX-License-Identifier: MIT
#include "revision_code.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device_paths.h"

namespace hwb {

namespace {

constexpr size_t MAX_CODE_DIGITS = 8;

// The code of a whole "Revision" line, when it reads as one: after the colon
// and any blanks, 1 to 8 hex digits up to the line end or a blank.
bool read_code(const char* line, unsigned long* code) {
  const char* colon = std::strchr(line, ':');
  if (colon == nullptr) return false;
  const char* digits = colon + 1 + std::strspn(colon + 1, " \t");
  size_t count = std::strspn(digits, "0123456789abcdefABCDEF");
  char after = digits[count];
  if (count == 0 || count > MAX_CODE_DIGITS || (after != '\0' && after != '\n' && after != ' ' && after != '\t')) {
    return false;
  }
  *code = std::strtoul(digits, nullptr, 16);
  return true;
}

CpuinfoRevision read_cpuinfo() {
  CpuinfoRevision r{};
  std::FILE* cpuinfo = std::fopen(cpuinfo_path(), "r");
  if (cpuinfo == nullptr) return r;
  r.opened = true;
  // At the end of the file without a match, fgets leaves the last line read.
  while (std::fgets(r.line, sizeof r.line, cpuinfo) != nullptr) {
    r.found = std::strncmp(r.line, "Revision", 8) == 0;
    if (r.found) break;
  }
  // A line that the buffer cut short holds no code to read.
  bool whole = std::strchr(r.line, '\n') != nullptr || std::fgetc(cpuinfo) == EOF;
  std::fclose(cpuinfo);
  r.has_code = r.found && whole && read_code(r.line, &r.code);
  return r;
}

// Read by the first constructor of start-up, before any thread of the
// program's runs; only read after that.
CpuinfoRevision cpuinfo;
bool cpuinfo_read = false;

}  // namespace

const CpuinfoRevision& cpuinfo_revision() {
  if (!cpuinfo_read) {
    cpuinfo = read_cpuinfo();
    cpuinfo_read = true;
  }
  return cpuinfo;
}

}  // namespace hwb
