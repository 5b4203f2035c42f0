// PNG written through libpng when a photo is saved over its own file: the image loader's saver
// writes every PNG as RGB, so a grey or palette PNG came back three or more times its size, and
// without the texts it carried.
#include <giomm/error.h>
#include <glibmm/fileutils.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lossless-formats.h"
#include "palette-colours.h"

namespace {

struct Failure {
  char message[256] = "";
};

void on_error(png_structp png, png_const_charp message) {
  auto* failure = static_cast<Failure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  // libpng requires that this handler does not return. The jump goes to the setjmp in form_of or
  // write_png, whichever created this struct.
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

struct FileClose {
  void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileClose>;

// What of a PNG is carried into the one written in its place: its colour type and depth, and the
// chunks that say how its values are to be shown and how large.
struct Form {
  int colour_type = PNG_COLOR_TYPE_RGB;
  int bit_depth = 8;
  std::optional<png_fixed_point> gamma;
  std::optional<std::array<png_fixed_point, 8>> chromaticities;
  std::optional<int> srgb_intent;
  std::string profile_name;
  std::vector<png_byte> profile;
  std::optional<std::array<png_uint_32, 2>> pixels_per_unit;
  int unit = PNG_RESOLUTION_UNKNOWN;
};

// None when it is no PNG that libpng reads.
std::optional<Form> form_of(const std::string& path) {
  // An empty path, a file that cannot be opened and one that libpng rejects give none rather than
  // an exception. Only the chunks ahead of the image data are read; no pixel is decoded.
  if (path.empty()) return std::nullopt;
  FilePtr file(std::fopen(path.c_str(), "rbe"));
  if (!file) return std::nullopt;
  Failure failure;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, on_error, on_warning);
  if (!png) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  // Locals changed after setjmp have indeterminate values once the jump comes back. The form
  // therefore lives on the heap behind a pointer that is set before setjmp and not changed after
  // it, and the read flag, which does change, is volatile.
  auto form = std::make_unique<Form>();
  volatile bool read = false;
  if (info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, file.get());
    png_read_info(png, info);
    form->colour_type = png_get_color_type(png, info);
    form->bit_depth = png_get_bit_depth(png, info);
    png_fixed_point gamma = 0;
    if (png_get_gAMA_fixed(png, info, &gamma)) form->gamma = gamma;
    std::array<png_fixed_point, 8> c{};
    if (png_get_cHRM_fixed(png, info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]))
      form->chromaticities = c;
    int intent = 0;
    if (png_get_sRGB(png, info, &intent)) form->srgb_intent = intent;
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) && profile) {
      form->profile_name = name ? name : "ICC profile";
      // Copied, because the profile bytes belong to info and are freed with it below.
      form->profile.assign(profile, profile + length);
    }
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &x, &y, &unit)) {
      form->pixels_per_unit = std::array<png_uint_32, 2>{x, y};
      form->unit = unit;
    }
    read = true;
  }
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (!read) return std::nullopt;
  return *form;
}

using Colour = PaletteColour;

Colour colour_at(const guchar* p, bool alpha) {
  // Packs red into the top byte and alpha into the lowest: opaque red becomes 0xFF0000FF. Without
  // an alpha channel there is no fourth byte to read, so the pixel counts as opaque.
  return Colour(p[0]) << 24 | Colour(p[1]) << 16 | Colour(p[2]) << 8 | (alpha ? p[3] : 255u);
}

bool has_transparency(GdkPixbuf* pixbuf) {
  if (!gdk_pixbuf_get_has_alpha(pixbuf)) return false;
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (pixels[size_t(y) * stride + size_t(x) * 4 + 3] != 255) return true;
  return false;
}

// The picture in the form it is written in: its rows, colour type, bit depth and palette.
struct Encoded {
  int colour_type = PNG_COLOR_TYPE_RGB;
  int bit_depth = 8;
  std::vector<png_color> palette;
  std::vector<png_byte> transparency;
  std::vector<std::vector<png_byte>> rows;
};

Encoded encode(GdkPixbuf* pixbuf, int source_type, int source_depth) {
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  // A source of an alpha colour type keeps its alpha even when each pixel is opaque. For other
  // types, palette included, alpha is kept only if some pixel is translucent, so an opaque RGBA
  // pixbuf from an RGB file goes back to RGB.
  const bool alpha = channels == 4 && ((source_type & PNG_COLOR_MASK_ALPHA) || has_transparency(pixbuf));
  auto pixel = [&](int x, int y) { return pixels + size_t(y) * stride + size_t(x) * channels; };
  Encoded out;
  out.rows.resize(size_t(height));

  bool grey = source_type == PNG_COLOR_TYPE_GRAY || source_type == PNG_COLOR_TYPE_GRAY_ALPHA;
  // A grey source stays grey only while each pixel has equal red, green and blue. One coloured
  // pixel, say from an edit, ends both loops and sends the picture to the RGB branch at the end.
  for (int y = 0; grey && y < height; ++y)
    for (int x = 0; grey && x < width; ++x) grey = pixel(x, y)[0] == pixel(x, y)[1] && pixel(x, y)[1] == pixel(x, y)[2];
  if (grey) {
    out.colour_type = alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY;
    for (int y = 0; y < height; ++y) {
      auto& row = out.rows[size_t(y)];
      for (int x = 0; x < width; ++x) {
        row.push_back(pixel(x, y)[0]);
        if (alpha) row.push_back(pixel(x, y)[3]);
      }
    }
    return out;
  }

  if (source_type == PNG_COLOR_TYPE_PALETTE) {
    // Counts how many pixels have each colour, for palette_for to choose from. The index it
    // returns must cover every colour counted here, since the at() below throws for a missing one.
    std::map<Colour, uint64_t> counts;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) ++counts[colour_at(pixel(x, y), channels == 4)];
    Palette chosen = palette_for(counts);
    const std::vector<Colour>& palette = chosen.colours;
    const std::map<Colour, size_t>& index = chosen.index;
    // The opaque colours last, so that the transparency chunk stops at the last translucent one.
    std::vector<size_t> order(palette.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Colours of opaque, alpha 128, opaque give order 1, 0, 2. place is the inverse, from an index
    // in palette to the position written: place[0] = 1, place[1] = 0, place[2] = 2. The
    // transparency list then holds the single value 128, and PNG takes the entries beyond its end
    // as opaque.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return (palette[a] & 0xFF) != 255 && (palette[b] & 0xFF) == 255; });
    std::vector<size_t> place(palette.size());
    for (size_t i = 0; i < order.size(); ++i) {
      const Colour c = palette[order[i]];
      place[order[i]] = i;
      out.palette.push_back(png_color{png_byte(c >> 24), png_byte(c >> 16 & 0xFF), png_byte(c >> 8 & 0xFF)});
      if ((c & 0xFF) != 255) out.transparency.push_back(png_byte(c & 0xFF));
    }
    out.colour_type = PNG_COLOR_TYPE_PALETTE;
    // The source's own depth where the colours fit it.
    out.bit_depth = 8;
    // Takes the smallest depth that is not below the source's and has room for the palette. Five
    // colours from a 2-bit source do not fit 4 entries, so depth 4 with its 16 is chosen; an 8-bit
    // source stays at 8 however few colours are left.
    for (int depth : {1, 2, 4})
      if (depth >= source_depth && palette.size() <= size_t(1) << depth) {
        out.bit_depth = depth;
        break;
      }
    const int per_byte = 8 / out.bit_depth;
    for (int y = 0; y < height; ++y) {
      auto& row = out.rows[size_t(y)];
      // Rounded up to whole bytes: 5 pixels at 2 bits, four to a byte, need 2 bytes. The zero fill
      // matters, since the pixels are ORed in.
      row.assign(size_t((width + per_byte - 1) / per_byte), 0);
      for (int x = 0; x < width; ++x) {
        const size_t at = place[index.at(colour_at(pixel(x, y), channels == 4))];
        // PNG puts the leftmost pixel in the highest bits. At depth 2 the pixels of a byte are
        // shifted by 6, 4, 2 and 0; at depth 8 the shift is 0 each time.
        const int shift = 8 - out.bit_depth * (x % per_byte + 1);
        row[size_t(x / per_byte)] |= png_byte(at << shift);
      }
    }
    return out;
  }

  out.colour_type = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
  const int samples = alpha ? 4 : 3;
  for (int y = 0; y < height; ++y) {
    auto& row = out.rows[size_t(y)];
    row.resize(size_t(width) * samples);
    for (int x = 0; x < width; ++x) std::memcpy(&row[size_t(x) * samples], pixel(x, y), size_t(samples));
  }
  return out;
}

// A PNG's text chunks as they are: type and data. Text beyond this bound stays behind: it is held in
// memory.
struct TextChunk {
  std::array<png_byte, 5> type{};
  std::vector<png_byte> data;
};
constexpr uint64_t kMaxTextBytes = 64 * 1024 * 1024;

// Walks the chunks by hand instead of through libpng, so that the text comes out byte for byte,
// compressed or not. A read or seek failure, an impossible length or IEND ends the walk, and what
// was gathered up to there is returned without an error.
std::vector<TextChunk> texts_of(const std::string& path) {
  std::vector<TextChunk> texts;
  FilePtr file(std::fopen(path.c_str(), "rbe"));
  if (!file || std::fseek(file.get(), 8, SEEK_SET) != 0) return texts;
  uint64_t total = 0;
  for (;;) {
    png_byte head[8];
    if (std::fread(head, 1, sizeof head, file.get()) != sizeof head) break;
    const uint32_t length = png_get_uint_32(head);
    if (length > PNG_UINT_31_MAX) break;
    const std::string type(reinterpret_cast<const char*>(head + 4), 4);
    if (type == "IEND") break;
    // Only text chunks add to total, as the type is tested first. A chunk that goes over the bound
    // still counts, so later ones are left out too: after 60 MiB, a chunk of 10 MiB is skipped,
    // and so is a following one of 1 MiB.
    if ((type == "tEXt" || type == "zTXt" || type == "iTXt") && (total += length) <= kMaxTextBytes) {
      TextChunk chunk;
      std::copy(head + 4, head + 8, chunk.type.begin());
      chunk.data.resize(length);
      if (std::fread(chunk.data.data(), 1, length, file.get()) != length) break;
      texts.push_back(std::move(chunk));
      // Passes over the 4-byte checksum, which is not kept: png_write_chunk works out a new one.
      if (std::fseek(file.get(), 4, SEEK_CUR) != 0) break;
    } else if (std::fseek(file.get(), long(length) + 4, SEEK_CUR) != 0) {
      break;
    }
  }
  return texts;
}

// Writes the rows; false with the failure's text when libpng or the file failed.
bool write_png(FILE* file, const Encoded& encoded, const Form& form, const std::vector<TextChunk>& texts, int width,
               int height, Failure& failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, on_error, on_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows;
  for (const auto& row : encoded.rows) rows.push_back(const_cast<png_bytep>(row.data()));
  volatile bool written = false;
  if (info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), encoded.bit_depth, encoded.colour_type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!encoded.palette.empty())
      png_set_PLTE(png, info, encoded.palette.data(), int(encoded.palette.size()));
    if (!encoded.transparency.empty())
      png_set_tRNS(png, info, encoded.transparency.data(), int(encoded.transparency.size()), nullptr);
    // The profile and the sRGB intent are two ways of naming the colour space, so only one is
    // written and the profile wins. Gamma and chromaticities go in beside either.
    if (!form.profile.empty())
      png_set_iCCP(png, info, form.profile_name.c_str(), PNG_COMPRESSION_TYPE_BASE, form.profile.data(),
                   png_uint_32(form.profile.size()));
    else if (form.srgb_intent)
      png_set_sRGB(png, info, *form.srgb_intent);
    if (form.gamma) png_set_gAMA_fixed(png, info, *form.gamma);
    if (const auto& c = form.chromaticities) png_set_cHRM_fixed(png, info, (*c)[0], (*c)[1], (*c)[2], (*c)[3], (*c)[4], (*c)[5], (*c)[6], (*c)[7]);
    if (form.pixels_per_unit) png_set_pHYs(png, info, (*form.pixels_per_unit)[0], (*form.pixels_per_unit)[1], form.unit);
    png_write_info(png, info);
    // Written raw, type and data as texts_of found them; going through libpng's text functions
    // would encode them again. They come after png_write_info, which has put out the header and
    // palette, and before the image data.
    for (const TextChunk& text : texts) png_write_chunk(png, text.type.data(), text.data.data(), text.data.size());
    png_write_image(png, rows.data());
    png_write_end(png, info);
    written = true;
  }
  png_destroy_write_struct(&png, info ? &info : nullptr);
  return written;
}

}  // namespace

std::optional<int> PngWriter::depth_lost(const std::string& source) const {
  const auto form = form_of(source);
  // The pixbufs written here hold 8 bits a sample, so a 16-bit source gives 16. A depth of 8 or
  // less, or a source that form_of cannot read, gives none.
  if (form && form->bit_depth > 8) return form->bit_depth;
  return std::nullopt;
}

void PngWriter::write(GdkPixbuf* pixbuf, JpegQuality quality) {
  const auto form = form_of(form_source_);
  // encode needs at least three 8-bit channels and the form of a source PNG. Without them the base
  // class does the saving, and nothing is carried over from a source here.
  if (!form || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_n_channels(pixbuf) < 3) {
    SaverWriter::write(pixbuf, quality);
    return;
  }
  const Encoded encoded = encode(pixbuf, form->colour_type, form->bit_depth);
  const std::string& path = get_filepath();
  FilePtr file(std::fopen(path.c_str(), "wbe"));
  if (!file) {
    // Saved at once, because building the message could change errno before it is used.
    const int code = errno;
    throw Glib::FileError(Glib::FileError::Code(g_file_error_from_errno(code)),
                          "Unable to create " + path + ": " + g_strerror(code));
  }
  Failure failure;
  const std::vector<TextChunk> texts = along_.texts ? texts_of(form_source_) : std::vector<TextChunk>();
  const bool written = write_png(file.get(), encoded, *form, texts, gdk_pixbuf_get_width(pixbuf),
                                 gdk_pixbuf_get_height(pixbuf), failure);
  // Rows may still sit in the stream's buffer when libpng has finished, so a full disk can show
  // only at this flush. The closing in FileClose comes too late to report it, as its result is
  // dropped.
  int code = written && std::fflush(file.get()) != 0 ? errno : 0;
  // When the stream itself failed, the system's reason is preferred to libpng's text. If the code
  // is 0, the Gio::Error below carries libpng's message instead.
  if (!written && std::ferror(file.get())) code = errno;
  if (code)
    throw Glib::FileError(Glib::FileError::Code(g_file_error_from_errno(code)),
                          "Unable to write " + path + ": " + g_strerror(code));
  if (!written) throw Gio::Error(Gio::Error::FAILED, "Unable to write " + path + ": " + failure.message);
}
