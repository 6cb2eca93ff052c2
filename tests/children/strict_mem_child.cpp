// SPDX-License-Identifier: MIT
// Starts a program under a kernel that refuses one register block, as a
// kernel with strict /dev/mem refuses the blocks its drivers claim while it
// may leave others free:
//   strict_mem_child PHYS PROGRAM [ARG]...
// A seccomp filter fails every mmap at file offset PHYS with EPERM; every
// other call goes through. Exit status 77 when no filter can be installed
// (no seccomp, or user-mode emulation, which does not pass filters on).
#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int NO_FILTER = 77;

#if defined(__x86_64__)
constexpr uint32_t ARCH = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t ARCH = AUDIT_ARCH_AARCH64;
#elif defined(__arm__)
constexpr uint32_t ARCH = AUDIT_ARCH_ARM;
#elif defined(__i386__)
constexpr uint32_t ARCH = AUDIT_ARCH_I386;
#endif

// mmap2 counts its offset in pages of 4096 bytes; mmap in bytes.
#ifdef SYS_mmap2
constexpr long MMAP_CALL = SYS_mmap2;
constexpr uint64_t OFFSET_UNIT = 4096;
#else
constexpr long MMAP_CALL = SYS_mmap;
constexpr uint64_t OFFSET_UNIT = 1;
#endif

// The low and high halves of the sixth argument, as the filter loads them.
constexpr uint32_t OFFSET_LOW = offsetof(seccomp_data, args) + 5 * sizeof(uint64_t);
constexpr uint32_t OFFSET_HIGH = OFFSET_LOW + sizeof(uint32_t);

bool refuse_mmaps_at(uint64_t phys) {
  uint64_t offset = phys / OFFSET_UNIT;
  sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ARCH, 0, 7),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(MMAP_CALL), 0, 5),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, OFFSET_LOW),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(offset), 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, OFFSET_HIGH),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(offset >> 32), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program = {static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  if (!refuse_mmaps_at(std::strtoull(argv[1], nullptr, 0))) {
    std::perror("strict_mem_child: seccomp");
    return NO_FILTER;
  }
  execv(argv[2], argv + 2);
  std::perror(argv[2]);
  return 127;
}
