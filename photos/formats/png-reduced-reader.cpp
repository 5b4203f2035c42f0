/*
 * Opens a PNG, has libpng turn its rows into 8-bit RGB or RGBA, and averages blocks of source
 * pixels into a pixbuf of the wanted size. png_read_reduced owns the file, the libpng structs and
 * the buffers. read_header settles the size and channels, then read_rows adds each source row to
 * running sums, which flush_row divides out once an output row is complete. A libpng error jumps
 * back into whichever of the two reading functions is running; it returns false, and
 * png_read_reduced throws with the text kept in Failure.
 */
#include "photos/formats/png-reduced-reader.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glibmm/error.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/printf.h"
#include "photos/formats/photo-file-adapter.h"

namespace {

struct Header {
  png_uint_32 width = 0, height = 0;
  int interlace = PNG_INTERLACE_NONE;
  int channels = 0;
};

// What the row pass works on. The two functions below use libpng's error jumps, so they hold
// nothing that needs a destructor: every buffer is owned by the caller.
struct Rows {
  png_uint_32 width, height;
  int channels;  // 3 or 4
  int out_width, out_height;
  png_bytep row;
  uint64_t* sums;    // per output pixel of the current output row: colour (times alpha) and alpha
  uint64_t* counts;  // per output pixel: the source pixels it has taken
  guchar* out;
  int out_stride;
};

struct Failure {
  char message[256] = "";
};

void on_error(png_structp png, png_const_charp message) {
  auto* failure = static_cast<Failure*>(png_get_error_ptr(png));
  // Copied before the jump, because libpng may have built the text in a stack frame that the jump
  // discards. A longer message is cut to 255 bytes.
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

bool read_header(png_structp png, png_infop info, FILE* file, Header* header) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_read_info(png, info);
  header->interlace = png_get_interlace_type(png, info);
  // As the image loader gives them: 8-bit RGB, with alpha when the file has any.
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  // Brings info up to date with the conversions asked for above, so the values read below describe
  // the converted rows: a palette file with transparency reports 4 channels, a grey one without it
  // 3.
  png_read_update_info(png, info);
  header->width = png_get_image_width(png, info);
  header->height = png_get_image_height(png, info);
  header->channels = png_get_channels(png, info);
  return true;
}

void flush_row(const Rows* rows, int out_y) {
  guchar* out = rows->out + static_cast<size_t>(out_y) * rows->out_stride;
  const int c = rows->channels;
  for (int x = 0; x < rows->out_width; ++x) {
    uint64_t* sum = rows->sums + static_cast<size_t>(x) * c;
    uint64_t count = rows->counts[x] ? rows->counts[x] : 1;
    if (c == 4) {
      uint64_t alpha = sum[3];
      // Dividing by the summed alpha undoes the weighting: red 200 at alpha 255 beside red 0 at
      // alpha 0 sums to 51000, and 51000 / 255 gives 200, while the output alpha is 255 / 2 = 127.
      // A fully clear block has no weight to divide by and becomes black.
      for (int i = 0; i < 3; ++i) out[x * 4 + i] = static_cast<guchar>(alpha ? sum[i] / alpha : 0);
      out[x * 4 + 3] = static_cast<guchar>(alpha / count);
    } else {
      for (int i = 0; i < 3; ++i) out[x * 3 + i] = static_cast<guchar>(sum[i] / count);
    }
  }
  std::memset(rows->sums, 0, sizeof(uint64_t) * rows->out_width * c);
  std::memset(rows->counts, 0, sizeof(uint64_t) * rows->out_width);
}

bool read_rows(png_structp png, const Rows* rows) {
  // Needs a jump point of its own, since the one set in read_header died when that function
  // returned.
  if (setjmp(png_jmpbuf(png))) return false;
  const int c = rows->channels;
  int out_y = 0;
  for (png_uint_32 y = 0; y < rows->height; ++y) {
    // Ten source rows into 4 output rows give 0 0 0 1 1 2 2 2 3 3. With an output no taller than
    // the source no value is skipped, so a change means that the previous output row has all its
    // source rows.
    int target_y = static_cast<int>(static_cast<uint64_t>(y) * rows->out_height / rows->height);
    if (target_y != out_y) {
      flush_row(rows, out_y);
      out_y = target_y;
    }
    png_read_row(png, rows->row, nullptr);
    const png_byte* pixel = rows->row;
    int out_x = 0;
    // The first source column of the next output column.
    uint64_t next = (static_cast<uint64_t>(1) * rows->width + rows->out_width - 1) / rows->out_width;
    for (png_uint_32 x = 0; x < rows->width; ++x, pixel += c) {
      // next is (out_x + 1) * width / out_width rounded up: for 10 columns into 4 it runs 3, 5, 8,
      // 10, the same split as the rows. Its last value is width itself, so out_x stays inside the
      // buffers.
      while (x >= next) {
        ++out_x;
        next = (static_cast<uint64_t>(out_x + 1) * rows->width + rows->out_width - 1) / rows->out_width;
      }
      uint64_t* sum = rows->sums + static_cast<size_t>(out_x) * c;
      if (c == 4) {
        for (int i = 0; i < 3; ++i) sum[i] += static_cast<uint64_t>(pixel[i]) * pixel[3];
        sum[3] += pixel[3];
      } else {
        for (int i = 0; i < 3; ++i) sum[i] += pixel[i];
      }
      ++rows->counts[out_x];
    }
  }
  // The last output row has no following row to trigger its flush in the loop.
  flush_row(rows, out_y);
  return true;
}

struct PngHolder {
  Failure failure;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A chunk's declared length is outside input, and libpng reads text and profile chunks whole into a
  // buffer of that length (a 90-byte file asked for 1.9 GB). Nothing here needs them: they are skipped
  // unread, as every unknown chunk is.
  PngHolder() {
    if (!png) return;
    static const png_byte skipped[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, skipped, 6);
  }
  ~PngHolder() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct FileHolder {
  FILE* file;
  ~FileHolder() {
    if (file) std::fclose(file);
  }
};

[[noreturn]] void corrupt(const std::string& path, const char* what) {
  throw Glib::Error(GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                    Halcyra::format("Unable to decode PNG %s: %s", path.c_str(), what));
}

}  // namespace

std::optional<PixbufPtr> png_read_reduced(const std::string& path, const Dimensions& scaled) {
  FileHolder file{std::fopen(path.c_str(), "rbe")};
  if (!file.file)
    throw Glib::Error(G_FILE_ERROR, g_file_error_from_errno(errno),
                      Halcyra::format("Unable to open %s: %s", path.c_str(), g_strerror(errno)));
  // Declared after the file so that it is destroyed first: libpng lets go of the stream before it
  // is closed.
  PngHolder holder;
  if (!holder.info) corrupt(path, "out of memory");
  Header header;
  if (!read_header(holder.png, holder.info, file.file, &header)) corrupt(path, holder.failure.message);
  refuse_oversized_image(path, static_cast<int>(std::min<png_uint_32>(header.width, INT_MAX)),
                         static_cast<int>(std::min<png_uint_32>(header.height, INT_MAX)));
  // A target no larger than the source in either direction is what gives every output pixel at
  // least one source pixel in read_rows. The other cases return none before any pixel buffer is
  // allocated.
  if (header.interlace != PNG_INTERLACE_NONE || (header.channels != 3 && header.channels != 4) ||
      scaled.width <= 0 || scaled.height <= 0 || static_cast<png_uint_32>(scaled.width) > header.width ||
      static_cast<png_uint_32>(scaled.height) > header.height)
    return std::nullopt;

  PixbufPtr pixbuf = PixbufPtr::adopt(
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, header.channels == 4, 8, scaled.width, scaled.height));
  if (!pixbuf) corrupt(path, "out of memory");
  std::vector<png_byte> row(static_cast<size_t>(header.width) * header.channels);
  std::vector<uint64_t> sums(static_cast<size_t>(scaled.width) * header.channels);
  std::vector<uint64_t> counts(static_cast<size_t>(scaled.width));
  Rows rows{header.width,
            header.height,
            header.channels,
            scaled.width,
            scaled.height,
            row.data(),
            sums.data(),
            counts.data(),
            gdk_pixbuf_get_pixels(pixbuf.get()),
            gdk_pixbuf_get_rowstride(pixbuf.get())};
  if (!read_rows(holder.png, &rows)) corrupt(path, holder.failure.message);
  return pixbuf;
}
