/*
 * Tells PNG, TIFF and BMP files by their first bytes and decodes and saves them through the image
 * loader. A sniffer tests the signature and answers null when it does not match, so a file's name
 * plays no part. A scaled read may pass through two choices: HugeImageGdkReader picks whether to
 * go by way of an intermediate size, then GdkReader checks the file and calls decode_at_size,
 * where PngReader picks between its row reader and the loader.
 */
#include "lossless-formats.h"

#include <giomm/error.h>
#include <glib.h>

#include <array>
#include <cstring>
#include <optional>

#include "photos/formats/image-data-end.h"
#include "photos/formats/png-reduced-reader.h"

// The driver templates take these tables by reference as template arguments, which the extern
// declarations in the header make possible: a const object here would otherwise be local to this
// file.
const LosslessFormatTraits PNG_TRAITS = {PhotoFileFormat::PNG, "png", {"png"}, "image/png", "PNG", true};
const LosslessFormatTraits TIFF_TRAITS = {PhotoFileFormat::TIFF, "tif",  {"tif", "tiff"},
                                          "image/tiff",          "TIFF", true};
const LosslessFormatTraits BMP_TRAITS = {PhotoFileFormat::BMP, "bmp", {"bmp", "dib"},
                                         "image/bmp",          "BMP", false};

std::string LosslessFileFormatProperties::get_user_visible_name() const {
  return g_dgettext("halcyra-photos", traits_.user_visible_name);
}

namespace {

// One read of up to `length` bytes from the start, into a zeroed buffer.
template <size_t N>
std::array<uint8_t, N> leading_bytes(const Glib::RefPtr<Gio::File>& file) {
  // The number of bytes read is not looked at: what a short file leaves unfilled stays zero, and
  // neither signature holds a zero byte.
  std::array<uint8_t, N> bytes{};
  Glib::RefPtr<Gio::FileInputStream> input = file->read();
  input->read(bytes.data(), bytes.size());
  input->close();
  return bytes;
}

}  // namespace

bool png_sniffer_is_png_file(const Glib::RefPtr<Gio::File>& file) {
  static const std::array<uint8_t, 8> signature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  return leading_bytes<8>(file) == signature;
}

bool photos_bmp_sniffer_is_bmp_file(const Glib::RefPtr<Gio::File>& file) {
  std::array<uint8_t, 2> bytes = leading_bytes<2>(file);
  return bytes[0] == 0x42 && bytes[1] == 0x4D;
}

bool photos_is_tiff(const Glib::RefPtr<Gio::InputStream>& stream) {
  auto read_u16 = [&stream](bool little_endian) {
    uint8_t bytes[2];
    gsize got = 0;
    stream->read_all(bytes, 2, got);
    if (got != 2) throw Gio::Error(Gio::Error::FAILED, "Unexpected end of stream");
    return little_endian ? bytes[0] | (bytes[1] << 8) : (bytes[0] << 8) | bytes[1];
  };
  // Both marks are one byte twice, so they read the same in either order. The 42 does not: after
  // 0x4949 it is stored as 2A 00, after 0x4D4D as 00 2A.
  int order = read_u16(false);
  if (order != 0x4949 && order != 0x4D4D) return false;
  return read_u16(order == 0x4949) == 42;
}

PixbufPtr HugeImageGdkReader::scaled_read(const Dimensions& full, const Dimensions& scaled) {
  // One long side and one tiny side are enough: 12000 × 9000 wanted at 96 × 72 takes the detour,
  // at 200 × 150 it does not.
  if ((full.width > 9999 || full.height > 9999) && (scaled.width <= 99 || scaled.height <= 99)) {
    Dimensions intermediate = full.get_scaled_by_constraint(1000, ScaleConstraint::DIMENSIONS);
    // Naming the base skips this override but not the virtual decode_at_size inside it, so a huge
    // PNG still reaches its row reader, here for the intermediate size.
    PixbufPtr decoded = GdkReader::scaled_read(full, intermediate);
    GdkPixbuf* reduced =
        gdk_pixbuf_scale_simple(decoded.get(), scaled.width, scaled.height, GDK_INTERP_HYPER);
    if (!reduced) throw Gio::Error(Gio::Error::FAILED, "Unable to scale " + get_filepath());
    return PixbufPtr::adopt(reduced);
  }
  return GdkReader::scaled_read(full, scaled);
}

PixbufPtr PngReader::decode_at_size(const Dimensions& declared, const Dimensions& scaled) {
  // Below this the loader's full frame is small enough, and its filter is the one thumbnails of
  // every other format get.
  constexpr int64_t kRowByRowPixels = int64_t(1) << 24;
  // Exactly 4096 × 4096 is still the loader's; one more column goes row by row. When the row
  // reader answers none, the loader decodes after all.
  if (static_cast<int64_t>(declared.width) * declared.height > kRowByRowPixels)
    if (std::optional<PixbufPtr> reduced = png_read_reduced(get_filepath(), scaled)) return std::move(*reduced);
  return HugeImageGdkReader::decode_at_size(declared, scaled);
}

void PngReader::check_complete() const {
  if (!png_data_is_complete(get_filepath())) raise_truncated_image(get_filepath());
}

void SaverWriter::write(GdkPixbuf* pixbuf, JpegQuality) {
  std::vector<std::pair<const char*, std::string>> options;
  // BMP has null for both option and value, and a std::string must not be made from null, so the
  // value is touched only behind this test.
  if (option_) options.emplace_back(option_, value_);
  save_pixbuf(pixbuf, get_filepath(), saver_, options);
}

std::shared_ptr<DetectedPhotoInformation> PngSniffer::sniff() {
  return png_sniffer_is_png_file(file) ? sniff_as(PhotoFileFormat::PNG) : nullptr;
}

std::shared_ptr<DetectedPhotoInformation> PhotosTiffSniffer::sniff() {
  Glib::RefPtr<Gio::FileInputStream> input = file->read();
  bool tiff = photos_is_tiff(input);
  input->close();
  return tiff ? sniff_as(PhotoFileFormat::TIFF) : nullptr;
}

std::shared_ptr<DetectedPhotoInformation> PhotosBmpSniffer::sniff() {
  return photos_bmp_sniffer_is_bmp_file(file) ? sniff_as(PhotoFileFormat::BMP) : nullptr;
}
