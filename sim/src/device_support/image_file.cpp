// SPDX-License-Identifier: MIT
#include "device_support/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace hwsim {

// Ties a device's cells to one open descriptor: open() fills them from the file, store() writes
// ranges back at the same offsets, and mark() with commit() gathers changes into one store().
// Marked cells reach the file only through commit(); destruction just closes the descriptor.
ImageFile::~ImageFile() {
  if (fd_ >= 0) close(fd_);
}

bool ImageFile::open(const std::string& path, uint8_t* cells, size_t size, std::string& why) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    why = "image '" + path + "': " + std::strerror(errno);
  } else if (static_cast<size_t>(st.st_size) != size) {
    why = "image '" + path + "' holds " + std::to_string(st.st_size) + " bytes, not " + std::to_string(size);
  } else if (pread(fd, cells, size, 0) != static_cast<ssize_t>(size)) {
    why = "image '" + path + "' could not be read";
  } else {
    // The earlier descriptor is given up only after the new file has been read in full, so a
    // failed open leaves fd_ and path_ as they were.
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
    path_ = path;
    return true;
  }
  if (fd >= 0) close(fd);
  return false;
}

void ImageFile::store(const uint8_t* cells, size_t offset, size_t n) {
  if (fd_ < 0) return;
  // A store the file does not take is the program's to hear of, as a
  // failing drive would be: said once, on stderr.
  if (pwrite(fd_, cells + offset, n, static_cast<off_t>(offset)) != static_cast<ssize_t>(n)) {
    std::fprintf(stderr, "hwbridge-sim: image '%s': a store was not written\n", path_.c_str());
    close(fd_);
    // Later stores now return at the top, which keeps the message to one per opened image.
    fd_ = -1;
  }
}

void ImageFile::mark(size_t offset) {
  marked_from_ = std::min(marked_from_, offset);
  marked_to_ = std::max(marked_to_, offset + 1);
}

void ImageFile::commit(const uint8_t* cells) {
  // Marks at 5 and 9 give [5, 10), so cells 6 to 8 are written too.
  if (marked_from_ < marked_to_) store(cells, marked_from_, marked_to_ - marked_from_);
  marked_from_ = SIZE_MAX;
  marked_to_ = 0;
}

}  // namespace hwsim
