#include "photos/formats/image-data-end.h"

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <sys/stat.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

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

// A JPEG that ends before its end marker may still hold every row: its scan reached the last one and
// only what follows it is missing, which every other reader takes as a whole picture. It is decoded
// to its last row; the decoder pads the scan with zeros and warns when the data ran out inside it.
// A progressive file is read whole first, and its early end may fall between two scans: it is
// complete only when its scans brought every coefficient of every component to full precision.
struct JpegCheck {
  jpeg_error_mgr manager;
  jmp_buf back;
  bool short_scan = false;
};

void jpeg_check_leave(j_common_ptr codec) { longjmp(reinterpret_cast<JpegCheck*>(codec->err)->back, 1); }

void jpeg_check_message(j_common_ptr codec, int level) {
  // The end of the file itself is expected here; any other warning is damage.
  if (level < 0 && codec->err->msg_code != JWRN_JPEG_EOF) reinterpret_cast<JpegCheck*>(codec->err)->short_scan = true;
}

bool jpeg_rows_are_complete(FILE* file) {
  jpeg_decompress_struct decoder{};
  JpegCheck check;
  decoder.err = jpeg_std_error(&check.manager);
  check.manager.error_exit = jpeg_check_leave;
  check.manager.emit_message = jpeg_check_message;
  std::vector<JSAMPLE> row;
  if (setjmp(check.back)) {
    jpeg_destroy_decompress(&decoder);
    return false;
  }
  jpeg_create_decompress(&decoder);
  jpeg_stdio_src(&decoder, file);
  jpeg_read_header(&decoder, TRUE);
  decoder.dct_method = JDCT_IFAST;
  // A file of several scans is read whole here.
  jpeg_start_decompress(&decoder);
  if (decoder.progressive_mode) {
    bool refined = !check.short_scan && decoder.coef_bits;
    for (int component = 0; refined && component < decoder.num_components; ++component)
      for (int k = 0; refined && k < DCTSIZE2; ++k) refined = decoder.coef_bits[component][k] == 0;
    jpeg_destroy_decompress(&decoder);
    return refined;
  }
  row.resize(size_t(decoder.output_width) * size_t(decoder.output_components));
  while (decoder.output_scanline < decoder.output_height && !check.short_scan) {
    JSAMPROW rows[1] = {row.data()};
    if (jpeg_read_scanlines(&decoder, rows, 1) != 1) break;
  }
  const bool complete = decoder.output_scanline == decoder.output_height && !check.short_scan;
  jpeg_destroy_decompress(&decoder);
  return complete;
}

// A PNG that ends before IEND may still hold every row: its image data is whole, and only the
// chunks after it are missing. It is decoded to its last row; a cut inside the data fails the read.
struct PngCheck {
  jmp_buf back;
};

void png_check_error(png_structp png, png_const_charp) {
  longjmp(static_cast<PngCheck*>(png_get_error_ptr(png))->back, 1);
}
void png_check_warning(png_structp, png_const_charp) {}

bool png_rows_are_complete(FILE* file) {
  std::rewind(file);
  PngCheck check;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &check, png_check_error, png_check_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row;
  volatile bool complete = false;
  if (info && !setjmp(check.back)) {
    png_init_io(png, file);
    png_read_info(png, info);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    row.resize(png_get_rowbytes(png, info));
    const png_uint_32 height = png_get_image_height(png, info);
    for (int pass = 0; pass < passes; ++pass)
      for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row.data(), nullptr);
    complete = true;
  }
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  return complete;
}

}  // namespace

namespace {

bool jpeg_reaches_end_marker(FILE* file) {
  auto reader = std::make_unique<ByteReader>(file);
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

// -1 for no PNG, else whether the file reaches its IEND chunk.
int png_reaches_end_chunk(FILE* file) {
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  unsigned char head[8];
  if (std::fread(head, 1, 8, file) != 8 || std::memcmp(head, signature, 8) != 0) return -1;
  auto reader = std::make_unique<ByteReader>(file);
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

}  // namespace

bool jpeg_data_is_complete(const std::string& path) {
  FilePtr file = open_file(path);
  if (!file) return true;
  if (jpeg_reaches_end_marker(file.get())) return true;
  std::rewind(file.get());
  return jpeg_rows_are_complete(file.get());
}

bool jpeg_has_end_marker(const std::string& path) {
  FilePtr file = open_file(path);
  return !file || jpeg_reaches_end_marker(file.get());
}

bool png_data_is_complete(const std::string& path) {
  FilePtr file = open_file(path);
  if (!file) return true;
  const int ends = png_reaches_end_chunk(file.get());
  return ends != 0 || png_rows_are_complete(file.get());
}
