// A device's cells backed by a file of exactly their size, as an emulator's
// drive backs its device model: read when the device list is parsed, every
// byte the device stores written through, so that the file holds the
// device's contents once the program has ended.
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

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace hwsim

#endif
