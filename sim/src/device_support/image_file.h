// SPDX-License-Identifier: MIT
// A device's cells backed by a file of exactly their size, as an emulator's
// drive backs its device model: read when the device list is parsed, what
// the device stores written through, so that the file holds the device's
// contents once the program has ended. A device that commits a write as a
// whole (an EEPROM's page at the stop) marks the cells as they change and
// commits them then, so that a process killed in between leaves the file as
// it was before that write.
#ifndef HWSIM_IMAGE_FILE_H
#define HWSIM_IMAGE_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace hwsim {

class ImageFile {
 public:
  ImageFile() = default;
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;
  ~ImageFile();

  // Fills cells[0, size) from the file; false, with why, when it cannot be
  // opened for reading and writing or does not hold exactly size bytes.
  bool open(const std::string& path, uint8_t* cells, size_t size, std::string& why);
  // Writes cells[offset, offset + n) through; nothing without a file.
  void store(const uint8_t* cells, size_t offset, size_t n);
  // Notes that cells[offset] changed; commit() writes the cells noted since
  // the last commit, from the first to the last, in one write.
  void mark(size_t offset);
  void commit(const uint8_t* cells);

 private:
  int fd_ = -1;
  std::string path_;
  size_t marked_from_ = SIZE_MAX;
  size_t marked_to_ = 0;  // past the last
};

}  // namespace hwsim

#endif
