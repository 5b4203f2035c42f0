/*
 * Recognises JPEG files, reads their header and metadata without decoding the picture, and loads
 * or saves their pixels. The driver is registered once through init and then hands out a reader,
 * writer, metadata writer or sniffer for a given file. The sniffer collects the segments before
 * the first scan in one buffer, which then serves the header, the checksum and the metadata in
 * turn. The readers first settle whether the image data is whole, then choose between the JPEG
 * decoder and the general image loader.
 */
#include "jfif-support.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <giomm/datainputstream.h>
#include <glib.h>
#include <glibmm/error.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "common/log.h"
#include "common/printf.h"
#include "photos/formats/image-data-end.h"
#include "photos/formats/jpeg-stream.h"
#include "photos/metadata/photo-metadata.h"
#include "photos/util/checksum.h"

namespace {

constexpr const char* TRANSLATION_DOMAIN = "halcyra-photos";

}  // namespace

// The enumerator's own number is the percentage, so changing one changes both the label and the
// quality that files are saved with.
int jpeg_quality_get_pct(JpegQuality quality) { return static_cast<int>(quality); }

std::string jpeg_quality_get_pct_text(JpegQuality quality) {
  return Halcyra::format("%d", jpeg_quality_get_pct(quality));
}

std::vector<JpegQuality> jpeg_quality_get_all() {
  return {JpegQuality::LOW, JpegQuality::MEDIUM, JpegQuality::HIGH, JpegQuality::MAXIMUM};
}

std::optional<std::string> jpeg_quality_to_string(JpegQuality quality) {
  const char* text = nullptr;
  switch (quality) {
    case JpegQuality::LOW:
      text = g_dgettext(TRANSLATION_DOMAIN, "Low (%d%%)");
      break;
    case JpegQuality::MEDIUM:
      text = g_dgettext(TRANSLATION_DOMAIN, "Medium (%d%%)");
      break;
    case JpegQuality::HIGH:
      text = g_dgettext(TRANSLATION_DOMAIN, "High (%d%%)");
      break;
    case JpegQuality::MAXIMUM:
      text = g_dgettext(TRANSLATION_DOMAIN, "Maximum (%d%%)");
      break;
  }
  // Reached only by a value outside the four names, such as a number cast to the enum.
  if (!text) {
    HLOG_WARNING("Unknown JPEG quality %d", static_cast<int>(quality));
    return std::nullopt;
  }
  // A translation is checked only for its one number, never trusted as a format.
  std::string out;
  // For a value of 90, "High (%d%%)" becomes "High (90%)". Any other sequence, such as "%s", is
  // copied as plain text, and a % at the very end only looks at the terminating zero.
  for (const char* p = text; *p; ++p) {
    if (p[0] == '%' && p[1] == 'd') {
      out += std::to_string(jpeg_quality_get_pct(quality));
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

int32_t jpeg_read_marker(const Glib::RefPtr<Gio::InputStream>& fins, JpegMarker& marker) {
  // read_all reports the end of the stream as a short count and not as an error, so the count is
  // checked here.
  auto read_byte = [&fins]() {
    uint8_t byte = 0;
    gsize got = 0;
    fins->read_all(&byte, 1, got);
    if (got != 1) throw Gio::Error(Gio::Error::FAILED, "Unexpected end of stream");
    return byte;
  };
  // Set before the first read, so a byte other than 0xFF leaves INVALID. After a bad length the
  // marker keeps the byte that was read.
  marker = JpegMarker::INVALID;
  if (read_byte() != 0xFF) return -1;
  marker = static_cast<JpegMarker>(read_byte());
  if (marker == JpegMarker::SOI || marker == JpegMarker::EOI) return 0;
  // The length is big-endian and counts its own two bytes: 00 10 is 16, which leaves 14 bytes of
  // payload to return.
  int length = read_byte() << 8;
  length |= read_byte();
  if (length < 2) {
    goffset position = -1;
    // Two bytes back is where the length field starts; a stream that cannot seek logs -1.
    if (auto seekable = Glib::RefPtr<Gio::Seekable>::cast_dynamic(fins)) position = seekable->tell() - 2;
    HLOG_DEBUG("Invalid length %Xh at ofs %liXh", static_cast<unsigned>(length), static_cast<long>(position));
    return -1;
  }
  return length - 2;
}

// Needs only the first two bytes. An empty file raises an error and does not return false.
bool jpeg_is_jpeg(const Glib::RefPtr<Gio::File>& file) {
  Glib::RefPtr<Gio::FileInputStream> input = file->read();
  JpegMarker marker;
  int32_t length = jpeg_read_marker(input, marker);
  return marker == JpegMarker::SOI && length == 0;
}

std::string JfifFileFormatProperties::get_user_visible_name() const {
  return g_dgettext(TRANSLATION_DOMAIN, "JPEG");
}

void JfifFileFormatDriver::init() {
  photo_file_format_set_driver(PhotoFileFormat::JFIF, std::make_shared<JfifFileFormatDriver>());
}

std::shared_ptr<PhotoFileReader> JfifFileFormatDriver::create_reader(const std::string& filepath) const {
  return std::make_shared<JfifReader>(filepath);
}

std::shared_ptr<PhotoFileWriter> JfifFileFormatDriver::create_writer(const std::string& filepath) const {
  return std::make_shared<JfifWriter>(filepath);
}

std::shared_ptr<PhotoFileMetadataWriter> JfifFileFormatDriver::create_metadata_writer(
    const std::string& filepath) const {
  return std::make_shared<JfifMetadataWriter>(filepath);
}

std::shared_ptr<PhotoFileSniffer> JfifFileFormatDriver::create_sniffer(
    const Glib::RefPtr<Gio::File>& file, PhotoFileSnifferOptions options) const {
  return std::make_shared<JfifSniffer>(file, options);
}

void raise_truncated_image(const std::string& path) {
  throw Glib::Error(GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                    Halcyra::format("%s is cut short: its image data ends early", path.c_str()));
}

void JfifReader::check_complete() const {
  if (!jpeg_data_is_complete(get_filepath())) raise_truncated_image(get_filepath());
}

// A file that cannot be opened also counts as having its end marker, so the loader is the one to
// report it. For the others the declared size is checked before check_complete, which may have to
// decode every row.
PixbufPtr JfifReader::unscaled_read() {
  if (jpeg_has_end_marker(get_filepath())) return GdkReader::unscaled_read();
  check_declared_size();
  check_complete();
  // Asking for the header's own size gives the full picture; without a header or a picture the
  // loader gets its turn.
  if (std::optional<JpegHeader> header = jpeg_read_header_of(get_filepath()))
    if (PixbufPtr picture = jpeg_read_scaled(get_filepath(), header->size)) return picture;
  return GdkReader::unscaled_read();
}

PixbufPtr JfifReader::scaled_read(const Dimensions& full, const Dimensions& scaled) {
  check_complete();
  if (PixbufPtr picture = jpeg_read_scaled(get_filepath(), scaled)) return picture;
  return GdkReader::scaled_read(full, scaled);
}

std::optional<Dimensions> JfifReader::reduced_size(const Dimensions& full, const Dimensions& scaled) const {
  return jpeg_reduced_size(full, scaled);
}

void JfifWriter::write(GdkPixbuf* pixbuf, JpegQuality quality) {
  save_pixbuf(pixbuf, get_filepath(), "jpeg", {{"quality", jpeg_quality_get_pct_text(quality)}});
}

namespace {

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Past a JPEG's signature: its segments up to and with its first scan's header, as they stand in the
// file, which hold all its header and metadata say. Where the file's structure is not one we follow,
// the rest of it is taken, as the decoder would read on; at most `kMaxHead` bytes in all.
void read_jpeg_segments(std::FILE* in, std::vector<uint8_t>& head) {
  constexpr size_t kMaxHead = size_t(64) << 20;
  // The buffer grows first and is then cut back to what arrived, so it holds exactly the file's
  // bytes even after a short read, which returns false.
  auto take = [&](size_t count) {
    const size_t at = head.size();
    head.resize(at + count);
    const size_t got = std::fread(head.data() + at, 1, count, in);
    head.resize(at + got);
    return got == count;
  };
  // Inside this loop a return means the head is finished or the file has ended, while a break
  // leads to the plain read below. Bytes already taken stay in the buffer, so that read goes on
  // without a gap.
  while (head.size() < kMaxHead) {
    if (!take(2)) return;
    if (head[head.size() - 2] != 0xFF) break;
    uint8_t marker = head.back();
    while (marker == 0xFF) {  // fill bytes before the marker
      if (!take(1)) return;
      marker = head.back();
    }
    if (marker == 0xD9) return;  // the end of the image
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (!take(2)) return;
    // FF E1 00 10 gives 16, so 14 more bytes are taken. A length below 2 could not even cover its
    // own field, and the subtraction would wrap around.
    const size_t length = size_t(head[head.size() - 2]) << 8 | head.back();
    if (length < 2) break;
    if (!take(length - 2) || marker == 0xDA) return;  // 0xDA: the first scan begins
  }
  while (head.size() < kMaxHead && take(std::min<size_t>(65536, kMaxHead - head.size()))) {
  }
}

}  // namespace

std::shared_ptr<DetectedPhotoInformation> JfifSniffer::sniff() {
  const std::string path = file->get_path();
  // A file without a local path cannot go through fopen, so it is recognised through its stream
  // and left to the general sniffer.
  if (path.empty()) {
    if (!jpeg_is_jpeg(file)) return nullptr;
    return sniff_as(PhotoFileFormat::JFIF);
  }
  // One open of the file for all of it: the signature, the header and the metadata come from the
  // segments before the first scan (the image loader would also start decoding the picture).
  const std::unique_ptr<std::FILE, FileClose> in(std::fopen(path.c_str(), "rb"));
  if (!in) {
    // Saved at once, since later calls may change errno.
    const int code = errno;
    throw Gio::Error(static_cast<Gio::Error::Code>(g_io_error_from_errno(code)),
                     Halcyra::format("Error opening file %s: %s", path.c_str(), g_strerror(code)));
  }
  std::vector<uint8_t> head(2);
  head.resize(std::fread(head.data(), 1, 2, in.get()));
  // Gives the same answers as jpeg_read_marker: a wrong first byte means no JPEG, even in a file
  // of one byte, while an empty file or a lone 0xFF raises an error.
  if (!head.empty() && head[0] != 0xFF) return nullptr;
  if (head.size() < 2) throw Gio::Error(Gio::Error::FAILED, "Unexpected end of stream");
  if (head[1] != 0xD8) return nullptr;
  read_jpeg_segments(in.get(), head);
  std::optional<JpegHeader> header = jpeg_read_header_of(std::span<const uint8_t>(head));
  if (!header) return nullptr;
  refuse_oversized_image(file->get_parse_name(), header->size.width, header->size.height);
  auto detected = std::make_shared<DetectedPhotoInformation>();
  if (calc_md5) {
    // The rest of the file through the same descriptor.
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_MD5);
    // The head begins with the signature and the descriptor stands just behind it, so head and
    // remainder together cover each byte once. This has to come before the head is moved into the
    // metadata.
    g_checksum_update(checksum, head.data(), static_cast<gssize>(head.size()));
    std::vector<uint8_t> chunk(65536);
    for (size_t got; (got = std::fread(chunk.data(), 1, chunk.size(), in.get())) > 0;)
      g_checksum_update(checksum, chunk.data(), static_cast<gssize>(got));
    // fread returns 0 both at the end and on an error, and only ferror tells them apart. The
    // digest text belongs to the checksum, so it is taken before the free, and the free comes
    // before the throw.
    const bool failed = std::ferror(in.get());
    if (!failed) detected->md5 = g_checksum_get_string(checksum);
    g_checksum_free(checksum);
    if (failed) throw Gio::Error(Gio::Error::FAILED, "Unable to read " + file->get_parse_name());
  }
  // Metadata that cannot be parsed does not stop the photo from being detected; the fields below
  // are still filled from the header.
  try {
    detected->metadata = PhotoMetadata::create_from_file_head(std::move(head), file);
  } catch (const Glib::Error&) {
  }
  take_metadata_checksums(*detected);
  detected->file_format = PhotoFileFormat::JFIF;
  detected->format_name = "jpeg";
  detected->image_dim = header->size;
  detected->colorspace = GDK_COLORSPACE_RGB;
  // As the loader gives them: grey as RGB, CMYK with a fourth channel.
  detected->channels = header->cmyk ? 4 : 3;
  detected->bits_per_channel = 8;
  return detected;
}
