// TIFF written through libtiff rather than the image loader's saver, which always adds an alpha
// sample, knows no predictor and writes every picture as RGB: an LZW TIFF of a photo saved over
// would come out many times its size, and a grey or palette one would not be so any more.
#include <giomm/error.h>
#include <glib.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "lossless-formats.h"
#include "palette-colours.h"
#include "photos/formats/tiff-pages.h"

namespace {

constexpr uint64_t kMinStripBytes = 64 * 1024, kMaxStripBytes = 16 * 1024 * 1024;

// libtiff's messages for one file, kept for the error raised at its end.
struct Messages {
  std::string last;
};

int on_error(TIFF*, void* data, const char* module, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  static_cast<Messages*>(data)->last = std::string(module ? module : "") + (module ? ": " : "") + text;
  return 1;
}

int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffClose {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffClose>;

TiffPtr open(const std::string& path, const char* mode, Messages& messages) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, on_error, &messages);
  TIFFOpenOptionsSetWarningHandlerExtR(options, on_warning, nullptr);
  TiffPtr tiff(TIFFOpenExt(path.c_str(), mode, options));
  TIFFOpenOptionsFree(options);
  return tiff;
}

// What of a TIFF's first image is carried into the one written in its place.
struct Form {
  bool big_endian = false, big_tiff = false;
  uint16_t compression = COMPRESSION_LZW;
  uint16_t predictor = PREDICTOR_NONE;
  bool alpha = false;
  uint16_t photometric = PHOTOMETRIC_RGB, ink_set = INKSET_CMYK, samples = 3;
  // Grey of one sample (and perhaps alpha), kept where the picture written is still grey.
  std::optional<uint16_t> grey;
  // A palette of one sample of at most 8 bits: red, green and blue of each entry.
  std::optional<std::array<std::vector<uint16_t>, 3>> colour_map;
  uint16_t bits = 8;
  std::optional<std::vector<float>> primaries, white_point;
  std::optional<std::pair<float, float>> resolution;
  uint16_t resolution_unit = RESUNIT_INCH;
  std::vector<unsigned char> profile;
  uint32_t rows_per_strip = 0;  // none when the source gives none
  // Of a file of several pages.
  size_t pages = 1;
  std::string pages_unknown;  // why the pages cannot be followed
  std::optional<uint32_t> subfile_type;
  std::optional<std::pair<uint16_t, uint16_t>> page_number;
};

// Codecs that take 8-bit RGB as it is; anything else (JPEG at its own quality, fax codes for one
// bit) is written LZW.
bool keeps(uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_ZSTD:
    case COMPRESSION_LZMA:
      return TIFFIsCODECConfigured(compression) != 0;
    default:
      return false;
  }
}

Form form_of(const std::string& source) {
  Form form;
  if (source.empty()) return form;
  Messages messages;
  TiffPtr tiff = open(source, "r", messages);
  if (!tiff) return form;
  form.big_endian = TIFFIsBigEndian(tiff.get());
  form.big_tiff = TIFFIsBigTIFF(tiff.get());
  try {
    if (auto layout = tiff_layout(source)) form.pages = layout->pages;
  } catch (const Glib::Error& error) {
    form.pages_unknown = error.what();
  }
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &form.bits);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &form.samples);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_INKSET, &form.ink_set);
  const bool photometric = TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &form.photometric);
  if (photometric && (form.photometric == PHOTOMETRIC_MINISBLACK || form.photometric == PHOTOMETRIC_MINISWHITE) &&
      form.samples <= 2)
    form.grey = form.photometric;
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (photometric && form.photometric == PHOTOMETRIC_PALETTE && form.samples == 1 &&
      (form.bits == 1 || form.bits == 2 || form.bits == 4 || form.bits == 8) &&
      TIFFGetField(tiff.get(), TIFFTAG_COLORMAP, &red, &green, &blue) && red && green && blue) {
    const size_t entries = size_t(1) << form.bits;
    form.colour_map.emplace();
    for (auto [to, from] : {std::pair(&(*form.colour_map)[0], red), {&(*form.colour_map)[1], green},
                            {&(*form.colour_map)[2], blue}})
      to->assign(from, from + entries);
  }
  uint32_t subfile_type = 0;
  if (TIFFGetField(tiff.get(), TIFFTAG_SUBFILETYPE, &subfile_type)) form.subfile_type = subfile_type;
  uint16_t page = 0, of = 0;
  if (TIFFGetField(tiff.get(), TIFFTAG_PAGENUMBER, &page, &of)) form.page_number.emplace(page, of);
  uint16_t compression = 0;
  if (TIFFGetField(tiff.get(), TIFFTAG_COMPRESSION, &compression) && keeps(compression)) {
    form.compression = compression;
    uint16_t predictor = PREDICTOR_NONE;
    // Floating-point prediction belongs to float samples; ours are 8-bit.
    if (compression != COMPRESSION_NONE && compression != COMPRESSION_PACKBITS &&
        TIFFGetField(tiff.get(), TIFFTAG_PREDICTOR, &predictor) && predictor == PREDICTOR_HORIZONTAL)
      form.predictor = predictor;
  }
  uint16_t extra_count = 0;
  uint16_t* extra = nullptr;
  if (TIFFGetField(tiff.get(), TIFFTAG_EXTRASAMPLES, &extra_count, &extra) && extra_count > 0)
    form.alpha = extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA;
  float* values = nullptr;
  if (TIFFGetField(tiff.get(), TIFFTAG_PRIMARYCHROMATICITIES, &values) && values)
    form.primaries.emplace(values, values + 6);
  if (TIFFGetField(tiff.get(), TIFFTAG_WHITEPOINT, &values) && values) form.white_point.emplace(values, values + 2);
  float x = 0, y = 0;
  if (TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &x) && TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &y))
    form.resolution.emplace(x, y);
  TIFFGetField(tiff.get(), TIFFTAG_RESOLUTIONUNIT, &form.resolution_unit);
  TIFFGetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, &form.rows_per_strip);
  uint32_t length = 0;
  void* profile = nullptr;
  if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &length, &profile) && profile)
    form.profile.assign(static_cast<unsigned char*>(profile), static_cast<unsigned char*>(profile) + length);
  return form;
}

bool has_transparency(GdkPixbuf* pixbuf) {
  if (!gdk_pixbuf_get_has_alpha(pixbuf)) return false;
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < height; ++y)
    for (const guchar* p = pixels + size_t(y) * stride + 3; p < pixels + size_t(y) * stride + size_t(width) * channels;
         p += channels)
      if (*p != 255) return true;
  return false;
}

[[noreturn]] void fail(const std::string& path, const Messages& messages) {
  throw Gio::Error(Gio::Error::FAILED,
                   "Unable to write " + path + (messages.last.empty() ? "" : ": " + messages.last));
}

bool is_grey(GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < height; ++y)
    for (const guchar* p = pixels + size_t(y) * stride; p < pixels + size_t(y) * stride + size_t(width) * channels;
         p += channels)
      if (p[0] != p[1] || p[1] != p[2]) return false;
  return true;
}

// The picture as entries of a palette: the rows of indices, packed, and the palette itself.
struct PaletteImage {
  uint16_t bits = 8;
  std::array<std::vector<uint16_t>, 3> colour_map;
  std::vector<std::vector<unsigned char>> rows;
};

uint16_t bits_for(size_t colours, uint16_t at_least) {
  for (uint16_t bits : {1, 2, 4})
    if (bits >= at_least && colours <= size_t(1) << bits) return bits;
  return 8;
}

PaletteColour opaque(const guchar* pixel) {
  return PaletteColour(pixel[0]) << 24 | PaletteColour(pixel[1]) << 16 | PaletteColour(pixel[2]) << 8 | 0xFF;
}

// The picture in the palette of `form`, by the same entries, while its colours are the palette's; else
// in a palette of its own colours, at no fewer bits than the file's, chosen anew only when there are
// more than 256 of them. None for a picture with transparent pixels, which a palette does not hold.
std::optional<PaletteImage> as_palette(GdkPixbuf* pixbuf, const Form& form) {
  if (has_transparency(pixbuf)) return std::nullopt;
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  auto pixel = [&](int x, int y) { return pixels + size_t(y) * stride + size_t(x) * channels; };

  // The entries as the picture was read: libtiff takes a map of values under 256 for one of 8 bits.
  const auto& map = *form.colour_map;
  bool eight_bit = true;
  for (const auto& channel : map)
    for (uint16_t value : channel) eight_bit = eight_bit && value < 256;
  std::map<PaletteColour, size_t> index;
  for (size_t i = map[0].size(); i-- > 0;) {
    auto shown = [&](int c) { return PaletteColour(eight_bit ? map[size_t(c)][i] : map[size_t(c)][i] >> 8); };
    index[shown(0) << 24 | shown(1) << 16 | shown(2) << 8 | 0xFF] = i;  // the first entry of a colour wins
  }
  PaletteImage out;
  out.bits = form.bits;
  out.colour_map = map;
  bool own = true;
  for (int y = 0; own && y < height; ++y)
    for (int x = 0; own && x < width; ++x) own = index.count(opaque(pixel(x, y))) != 0;
  if (!own) {
    std::map<PaletteColour, uint64_t> counts;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) ++counts[opaque(pixel(x, y))];
    Palette chosen = palette_for(counts);
    const std::vector<PaletteColour>& palette = chosen.colours;
    index = std::move(chosen.index);
    out.bits = bits_for(palette.size(), form.bits);
    for (int c = 0; c < 3; ++c) {
      out.colour_map[size_t(c)].assign(size_t(1) << out.bits, 0);
      for (size_t i = 0; i < palette.size(); ++i)
        out.colour_map[size_t(c)][i] = uint16_t((palette[i] >> (24 - 8 * c) & 0xFF) * 257);
    }
  }
  const int per_byte = 8 / out.bits;
  out.rows.resize(size_t(height));
  for (int y = 0; y < height; ++y) {
    auto& row = out.rows[size_t(y)];
    row.assign(size_t((width + per_byte - 1) / per_byte), 0);
    for (int x = 0; x < width; ++x) {
      const size_t at = index.at(opaque(pixel(x, y)));
      row[size_t(x / per_byte)] |= static_cast<unsigned char>(at << (8 - out.bits * (x % per_byte + 1)));
    }
  }
  return out;
}

// What the picture's colours are in the file, where they are none that a picture of 8-bit RGB
// written in their place keeps: grey, RGB and a palette of up to 8 bits are kept, YCbCr is RGB
// encoded for JPEG.
std::optional<std::string> colours_of(const Form& form) {
  switch (form.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_YCBCR:
      return std::nullopt;
    case PHOTOMETRIC_PALETTE:
      // One of more bits, or with extra samples, is kept as RGB.
      return form.colour_map ? std::nullopt : std::optional<std::string>("palette");
    case PHOTOMETRIC_SEPARATED:
      return form.ink_set == INKSET_CMYK ? "CMYK" : "separated inks";
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB:
      return "CIE L*a*b*";
    case PHOTOMETRIC_LOGL:
      return "LogL";
    case PHOTOMETRIC_LOGLUV:
      return "LogLuv";
    default:
      return "photometric interpretation " + std::to_string(form.photometric);
  }
}

}  // namespace

std::optional<int> PhotosTiffWriter::depth_lost(const std::string& source) const {
  const Form form = form_of(source);
  if (form.bits > 8) return form.bits;
  return std::nullopt;
}

std::optional<std::string> PhotosTiffWriter::colours_lost(const std::string& source) const {
  return colours_of(form_of(source));
}

void PhotosTiffWriter::write(GdkPixbuf* pixbuf, JpegQuality) {
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_n_channels(pixbuf) < 3)
    throw Gio::Error(Gio::Error::NOT_SUPPORTED, "Unable to write " + get_filepath() + ": not an 8-bit RGB picture");
  const Form form = form_of(form_source_);
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
  const std::optional<PaletteImage> palette = form.colour_map ? as_palette(pixbuf, form) : std::nullopt;
  const bool alpha = !palette && channels == 4 && (form.alpha || has_transparency(pixbuf));
  const std::optional<uint16_t> grey = form.grey && is_grey(pixbuf) ? form.grey : std::nullopt;
  const uint16_t colours = palette || grey ? 1 : 3, samples = colours + (alpha ? 1 : 0);
  const uint16_t bits = palette ? palette->bits : 8;
  // The other pages are copied as they are, which takes the source's byte order and kind.
  if (along_.pages && !form.pages_unknown.empty()) throw Gio::Error(Gio::Error::FAILED, form.pages_unknown);
  const bool pages = along_.pages && form.pages > 1;

  Messages messages;
  // BigTIFF only when the classic form's 4 GB would not hold the pixels, or the pages of one come
  // along: the metadata library reads no BigTIFF.
  const bool big = (pages && form.big_tiff) || uint64_t(width) * height * samples * bits / 8 > (uint64_t(1) << 31);
  const std::string mode = std::string("w") + (big ? "8" : "") + (form.big_endian ? "b" : "l");
  TiffPtr tiff = open(get_filepath(), mode.c_str(), messages);
  if (!tiff) fail(get_filepath(), messages);
  TIFF* t = tiff.get();
  // A page's place among its file's pages holds where they all come along, or where it is the only one.
  const bool whole = pages || form.pages == 1;
  if (whole && form.subfile_type) TIFFSetField(t, TIFFTAG_SUBFILETYPE, *form.subfile_type);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(height));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, palette ? uint16_t(PHOTOMETRIC_PALETTE) : grey ? *grey : uint16_t(PHOTOMETRIC_RGB));
  if (palette)
    TIFFSetField(t, TIFFTAG_COLORMAP, palette->colour_map[0].data(), palette->colour_map[1].data(),
                 palette->colour_map[2].data());
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
  TIFFSetField(t, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
  if (whole && form.page_number) TIFFSetField(t, TIFFTAG_PAGENUMBER, form.page_number->first, form.page_number->second);
  if (alpha) {
    const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
  }
  TIFFSetField(t, TIFFTAG_COMPRESSION, form.compression);
  // Horizontal differencing is of samples of 8 bits and more.
  if (form.predictor != PREDICTOR_NONE && bits == 8) TIFFSetField(t, TIFFTAG_PREDICTOR, form.predictor);
  if (form.primaries) TIFFSetField(t, TIFFTAG_PRIMARYCHROMATICITIES, form.primaries->data());
  if (form.white_point) TIFFSetField(t, TIFFTAG_WHITEPOINT, form.white_point->data());
  if (form.resolution) {
    TIFFSetField(t, TIFFTAG_XRESOLUTION, form.resolution->first);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, form.resolution->second);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, form.resolution_unit);
  }
  if (!form.profile.empty())
    TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(form.profile.size()), form.profile.data());
  // The source's strips, but none under 64 KB (nor over 16 MB, which the writer holds at once): the
  // codec starts afresh with each strip, and strips of a few rows make an LZW file grow severalfold.
  const uint64_t row_bytes = (uint64_t(width) * samples * bits + 7) / 8;
  uint64_t rows = std::max<uint64_t>(form.rows_per_strip, (kMinStripBytes + row_bytes - 1) / row_bytes);
  rows = std::min<uint64_t>({rows, std::max<uint64_t>(1, kMaxStripBytes / row_bytes), uint64_t(height)});
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(std::max<uint64_t>(rows, 1)));

  std::vector<unsigned char> row(size_t(width) * samples);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  const bool inverted = grey == PHOTOMETRIC_MINISWHITE;
  for (int y = 0; palette && y < height; ++y)
    if (TIFFWriteScanline(t, const_cast<unsigned char*>(palette->rows[size_t(y)].data()), uint32_t(y), 0) < 0)
      fail(get_filepath(), messages);
  for (int y = 0; !palette && y < height; ++y) {
    const guchar* in = pixels + size_t(y) * stride;
    for (int x = 0; x < width; ++x) {
      const guchar* pixel = in + size_t(x) * channels;
      unsigned char* out = &row[size_t(x) * samples];
      for (int c = 0; c < colours; ++c) out[c] = inverted ? 255 - pixel[c] : pixel[c];
      if (alpha) out[colours] = pixel[3];
    }
    if (TIFFWriteScanline(t, row.data(), uint32_t(y), 0) < 0) fail(get_filepath(), messages);
  }
  if (!TIFFWriteDirectory(t)) fail(get_filepath(), messages);
  tiff.reset();
  if (pages) tiff_copy_pages(form_source_, 1, get_filepath());
}
