#include "photos/formats/image-data-end.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace {

struct FileClose {
  void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileClose>;

// Bytes of a file in large reads; -1 at its end.
class ByteReader {
 public:
  explicit ByteReader(FILE* file) : file_(file) {}
  int get() {
    if (at_ == end_ && !fill()) return -1;
    return buffer_[at_++];
  }
  // Past n bytes; false when the file ends first.
  bool skip(uint64_t n) {
    const uint64_t buffered = end_ - at_;
    if (n <= buffered) {
      at_ += n;
      return true;
    }
    n -= buffered;
    at_ = end_ = 0;
    struct stat st {};
    const off_t here = ftello(file_);
    if (here < 0 || fstat(fileno(file_), &st) != 0 || uint64_t(st.st_size - here) < n) return false;
    return fseeko(file_, off_t(n), SEEK_CUR) == 0;
  }
  // To the byte after the next 0xFF of the entropy-coded data; false at the file's end.
  bool to_after_next_ff() {
    for (;;) {
      if (at_ == end_ && !fill()) return false;
      const void* found = std::memchr(buffer_ + at_, 0xFF, end_ - at_);
      if (found) {
        at_ = static_cast<const unsigned char*>(found) - buffer_ + 1;
        return true;
      }
      at_ = end_;
    }
  }

 private:
  bool fill() {
    at_ = 0;
    end_ = std::fread(buffer_, 1, sizeof buffer_, file_);
    return end_ > 0;
  }

  FILE* file_;
  unsigned char buffer_[1 << 16];
  size_t at_ = 0, end_ = 0;
};

FilePtr open_file(const std::string& path) { return FilePtr(std::fopen(path.c_str(), "rb")); }

}  // namespace

bool jpeg_data_is_complete(const std::string& path) {
  FilePtr file = open_file(path);
  if (!file) return true;
  auto reader = std::make_unique<ByteReader>(file.get());
  if (reader->get() != 0xFF || reader->get() != 0xD8) return true;
  int marker = -1;
  for (;;) {
    if (marker < 0) {
      // Bytes between segments are skipped as the decoder skips them; fill bytes too.
      int c = reader->get();
      while (c >= 0 && c != 0xFF) c = reader->get();
      while (c == 0xFF) c = reader->get();
      if (c < 0) return false;
      marker = c;
    }
    const int m = std::exchange(marker, -1);
    if (m == 0xD9) return true;
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;
    const int high = reader->get(), low = reader->get();
    if (high < 0 || low < 0) return false;
    const int length = high << 8 | low;
    if (length < 2 || !reader->skip(uint64_t(length - 2))) return false;
    if (m != 0xDA) continue;
    // Entropy-coded data runs to the first marker other than a stuffed zero or a restart.
    for (;;) {
      if (!reader->to_after_next_ff()) return false;
      int c = reader->get();
      while (c == 0xFF) c = reader->get();
      if (c < 0) return false;
      if (c == 0x00 || (c >= 0xD0 && c <= 0xD7)) continue;
      marker = c;
      break;
    }
  }
}

bool png_data_is_complete(const std::string& path) {
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  FilePtr file = open_file(path);
  if (!file) return true;
  unsigned char head[8];
  if (std::fread(head, 1, 8, file.get()) != 8 || std::memcmp(head, signature, 8) != 0) return true;
  auto reader = std::make_unique<ByteReader>(file.get());
  for (;;) {
    unsigned char chunk[8];
    for (unsigned char& byte : chunk) {
      const int c = reader->get();
      if (c < 0) return false;
      byte = static_cast<unsigned char>(c);
    }
    if (std::memcmp(chunk + 4, "IEND", 4) == 0) return true;
    const uint64_t length =
        uint64_t(chunk[0]) << 24 | uint64_t(chunk[1]) << 16 | uint64_t(chunk[2]) << 8 | chunk[3];
    // The data and its checksum.
    if (!reader->skip(length + 4)) return false;
  }
}
