// SPDX-License-Identifier: MIT
// A program on the real-board variant whose calls that read the environment
// or open a file are watched (linked with --wrap): each one is reported on
// standard error as "getenv NAME" or "open PATH" (or "access PATH"). The
// board's files are stood in for, so that nothing of this machine is touched:
// cpuinfo by a revision-2 text, /dev/mem by a sparse memory file, the device
// tree and /dev/serial0 are absent (an older BCM2835 system), every other
// file is /dev/null. It brings the library up, opens the serial port and watches a
// pin; with "exec" it then runs a shell that lists its own descriptors, each
// as its number and what it leads to. With "clock HZ" it prints the BSC1
// divider that Wire.setClock(100000) writes instead, its firmware's mailbox
// answering the core clock's rate with HZ (0: the mailbox request fails).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hwbridge.h"

extern "C" {
char* __real_getenv(const char* name);
char* __real_secure_getenv(const char* name);
int __real_open(const char* path, int flags, ...);
int __real_open64(const char* path, int flags, ...);
FILE* __real_fopen(const char* path, const char* mode);
FILE* __real_fopen64(const char* path, const char* mode);
DIR* __real_opendir(const char* path);
int __real_ioctl(int fd, unsigned long request, ...);
}

namespace {

constexpr off_t MEM_FILE_SIZE = 0x20900000;  // past SPI0 and BSC1
std::atomic<bool> value_file_opened{false};
uint32_t firmware_core_hz = 0;

// The firmware's answer to a property message with a "get clock rate" tag
// for the core clock (id 4): done, the tag answered with 8 bytes, the rate.
constexpr unsigned long MBOX_PROPERTY = _IOWR(100, 0, char*);
int answer_mailbox(uint32_t* message) {
  if (firmware_core_hz == 0 || message[2] != 0x00030002 || message[5] != 4) {
    errno = ENOTTY;
    return -1;
  }
  message[1] = 0x80000000;
  message[4] = 0x80000008;
  message[6] = firmware_core_hz;
  return 0;
}

void report(const char* what, const char* name) {
  // stdio may not be up yet before main; one write per line.
  char line[512];
  int n = std::snprintf(line, sizeof line, "%s %s\n", what, name);
  if (n > 0) (void)!write(STDERR_FILENO, line, static_cast<size_t>(n) < sizeof line ? n : sizeof line - 1);
}

// Each stand-in keeps the close-on-exec wish of the call it stands in for.
int stand_in(const char* path, bool cloexec) {
  if (std::strncmp(path, "/proc/device-tree/", 18) == 0) {
    errno = ENOENT;
    return -1;
  }
  if (std::strcmp(path, "/proc/cpuinfo") == 0) {
    int fd = memfd_create("cpuinfo", cloexec ? MFD_CLOEXEC : 0);
    const char text[] = "Hardware\t: BCM2835\nRevision\t: 000e\n";
    (void)!write(fd, text, sizeof text - 1);
    lseek(fd, 0, SEEK_SET);
    return fd;
  }
  if (std::strcmp(path, "/dev/mem") == 0) {
    int fd = memfd_create("mem", cloexec ? MFD_CLOEXEC : 0);
    (void)!ftruncate(fd, MEM_FILE_SIZE);
    return fd;
  }
  size_t n = std::strlen(path);
  if (n >= 6 && std::strcmp(path + n - 6, "/value") == 0) value_file_opened = true;
  return __real_open("/dev/null", O_RDWR | (cloexec ? O_CLOEXEC : 0));
}

}  // namespace

extern "C" {

char* __wrap_getenv(const char* name) {
  report("getenv", name);
  return __real_getenv(name);
}
char* __wrap_secure_getenv(const char* name) {
  report("getenv", name);
  return __real_secure_getenv(name);
}
int __wrap_open(const char* path, int flags, ...) {
  report("open", path);
  return stand_in(path, (flags & O_CLOEXEC) != 0);
}
int __wrap_open64(const char* path, int flags, ...) { return __wrap_open(path, flags); }
FILE* __wrap_fopen(const char* path, const char* mode) {
  report("open", path);
  int fd = stand_in(path, std::strchr(mode, 'e') != nullptr);
  return fd < 0 ? nullptr : fdopen(fd, mode);
}
FILE* __wrap_fopen64(const char* path, const char* mode) { return __wrap_fopen(path, mode); }
int __wrap_access(const char* path, int) {
  report("access", path);
  errno = ENOENT;
  return -1;
}
int __wrap_ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  if (request == MBOX_PROPERTY) return answer_mailbox(static_cast<uint32_t*>(arg));
  return __real_ioctl(fd, request, arg);
}
DIR* __wrap_opendir(const char* path) {
  report("open", path);
  return __real_opendir("/dev/null");
}

}  // extern "C"

void on_edge() {}

int main(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[1], "clock") == 0) {
    firmware_core_hz = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    Wire.setClock(100000);
    std::printf("div100k=%u\n", bcm2835_peri_read(bcm2835_bsc1 + 0x14 / 4));
    return 0;
  }
  Serial.begin(9600);
  attachInterrupt(2, on_edge, DIGI_RISING);
  // The pin thread opens its value file on its own time.
  for (int waited = 0; !value_file_opened && waited < 5000; ++waited) delay(1);
  if (argc > 1 && std::strcmp(argv[1], "exec") == 0) {
    std::fflush(stdout);
    execl("/bin/sh", "sh", "-c", "for f in /proc/$$/fd/*; do echo \"${f##*/} $(readlink $f)\"; done",
          static_cast<char*>(nullptr));
    return 127;
  }
  detachInterrupt(2);
  return 0;
}
