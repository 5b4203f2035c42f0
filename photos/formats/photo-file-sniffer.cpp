#include "photo-file-sniffer.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <giomm/error.h>

#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "photos/formats/photo-file-adapter.h"
#include "photos/formats/photo-file-format-driver.h"
#include "photos/util/checksum.h"

struct GdkSniffer::LoaderState {
  DetectedPhotoInformation* detected;
  bool size_ready = false;
  bool area_prepared = false;
  bool oversized = false;
  // A large PNG: its layout is read from its chunks, as the loader would allocate the whole frame
  // before it reports it.
  bool header_only = false;
};

namespace {

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* state = static_cast<GdkSniffer::LoaderState*>(data);
  state->detected->image_dim = Dimensions(width, height);
  state->size_ready = true;
  if (static_cast<int64_t>(width) * height > MAX_DECODED_PIXELS) {
    // A size of 0 tells the decoder to allocate nothing: the file is refused once the write returns.
    state->oversized = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  GdkPixbufFormat* png = gdk_pixbuf_loader_get_format(loader);
  gchar* png_name = png ? gdk_pixbuf_format_get_name(png) : nullptr;
  const bool large_png = png_name && std::strcmp(png_name, "png") == 0 &&
                         static_cast<int64_t>(width) * height > (int64_t(1) << 24);
  g_free(png_name);
  if (large_png) {
    state->header_only = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  // Only the size and the sample layout are wanted, never the pixels: the JPEG decoder can start at
  // an eighth of the size, which spares allocating and clearing a camera-sized frame. It gives that
  // size exactly, so the loader does not rescale; other decoders would rescale, so they keep theirs.
  GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
  gchar* name = format ? gdk_pixbuf_format_get_name(format) : nullptr;
  if (name && std::strcmp(name, "jpeg") == 0 && width > 8 && height > 8)
    gdk_pixbuf_loader_set_size(loader, (width + 7) / 8, (height + 7) / 8);
  g_free(name);
}

void on_area_prepared(GdkPixbufLoader* loader, gpointer data) {
  auto* state = static_cast<GdkSniffer::LoaderState*>(data);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  if (!pixbuf) return;
  DetectedPhotoInformation* detected = state->detected;
  detected->colorspace = gdk_pixbuf_get_colorspace(pixbuf);
  detected->channels = gdk_pixbuf_get_n_channels(pixbuf);
  detected->bits_per_channel = gdk_pixbuf_get_bits_per_sample(pixbuf);
  GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
  gchar* name = format ? gdk_pixbuf_format_get_name(format) : nullptr;
  detected->format_name = name ? std::optional<std::string>(name) : std::nullopt;
  g_free(name);
  detected->file_format = photo_file_format_from_pixbuf_name(detected->format_name.value_or(""));
  state->area_prepared = true;
}

// Whether the PNG's pixels have alpha as the image loader gives them: a colour type with alpha, or a
// transparency chunk before the image data.
bool png_has_alpha(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  unsigned char head[8 + 8 + 13];
  bool alpha = false;
  if (std::fread(head, 1, sizeof head, file) == sizeof head) {
    const int colour_type = head[25];
    alpha = colour_type == 4 || colour_type == 6;
    // Past the header's checksum, the chunks up to the image data.
    if (!alpha && std::fseek(file, 4, SEEK_CUR) == 0) {
      unsigned char chunk[8];
      while (std::fread(chunk, 1, 8, file) == 8 && std::memcmp(chunk + 4, "IDAT", 4) != 0) {
        if (std::memcmp(chunk + 4, "tRNS", 4) == 0) {
          alpha = true;
          break;
        }
        const long length = long(chunk[0]) << 24 | long(chunk[1]) << 16 | long(chunk[2]) << 8 | long(chunk[3]);
        if (length < 0 || std::fseek(file, length + 4, SEEK_CUR) != 0) break;
      }
    }
  }
  std::fclose(file);
  return alpha;
}

struct LoaderHolder {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool closed = false;
  ~LoaderHolder() {
    if (!closed) gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
  }
};

struct ChecksumHolder {
  GChecksum* checksum;
  explicit ChecksumHolder(bool wanted) : checksum(wanted ? g_checksum_new(G_CHECKSUM_MD5) : nullptr) {}
  ~ChecksumHolder() {
    if (checksum) g_checksum_free(checksum);
  }
};

}  // namespace

void GdkSniffer::refuse_oversized(const LoaderState& state) const {
  if (state.oversized)
    refuse_oversized_image(file->get_parse_name(), state.detected->image_dim.width,
                           state.detected->image_dim.height);
}

std::shared_ptr<PhotoMetadata> GdkSniffer::read_file_metadata() const {
  auto metadata = PhotoMetadata::create();
  try {
    metadata->read_from_file(file);
  } catch (const Glib::Error&) {
    return nullptr;
  }
  return metadata;
}

void GdkSniffer::take_metadata_checksums(DetectedPhotoInformation& detected) const {
  if (!calc_md5 || !detected.metadata) return;
  std::vector<uint8_t> exif = detected.metadata->flatten_exif(false);
  if (!exif.empty()) detected.exif_md5 = md5_binary(exif);
  std::vector<uint8_t> thumbnail = detected.metadata->flatten_exif_preview();
  if (!thumbnail.empty()) detected.thumbnail_md5 = md5_binary(thumbnail);
}

std::shared_ptr<DetectedPhotoInformation> GdkSniffer::sniff() {
  auto detected = std::make_shared<DetectedPhotoInformation>();
  LoaderState state{detected.get()};
  LoaderHolder loader;
  g_signal_connect(loader.loader, "size-prepared", G_CALLBACK(on_size_prepared), &state);
  g_signal_connect(loader.loader, "area-prepared", G_CALLBACK(on_area_prepared), &state);
  ChecksumHolder checksum(calc_md5);

  detected->metadata = read_file_metadata();
  take_metadata_checksums(*detected);

  const size_t chunk_size = calc_md5 ? 65536 : 8192;
  std::vector<uint8_t> chunk(chunk_size);
  Glib::RefPtr<Gio::FileInputStream> input = file->read();
  for (;;) {
    gssize got = input->read(chunk.data(), chunk.size());
    if (got <= 0) break;
    if (checksum.checksum) g_checksum_update(checksum.checksum, chunk.data(), got);
    if (state.size_ready && (state.area_prepared || state.header_only)) {
      if (calc_md5) continue;
      break;
    }
    GError* error = nullptr;
    bool written = gdk_pixbuf_loader_write(loader.loader, chunk.data(), static_cast<gsize>(got), &error);
    if (state.oversized || state.header_only) g_clear_error(&error);
    refuse_oversized(state);
    if (state.header_only) {
      if (!written) loader.closed = true;  // the size it was given ended it
      continue;
    }
    if (!written) {
      loader.closed = true;  // a loader that failed is closed by the failure
      if (error) throw Glib::Error(error);
      throw Gio::Error(Gio::Error::FAILED, "The image loader refused " + file->get_parse_name());
    }
    if (!calc_md5 && state.size_ready && state.area_prepared) break;
  }
  // An image cut off after its header is normal here: the loader's verdict at close does not count.
  // A file shorter than the loader's look at the start is only decoded at close.
  if (!loader.closed) gdk_pixbuf_loader_close(loader.loader, nullptr);
  loader.closed = true;
  refuse_oversized(state);
  if (state.header_only) {
    detected->colorspace = GDK_COLORSPACE_RGB;
    detected->bits_per_channel = 8;
    detected->channels = png_has_alpha(file->get_path()) ? 4 : 3;
    detected->format_name = "png";
    detected->file_format = PhotoFileFormat::PNG;
  }
  input->close();
  if (checksum.checksum) detected->md5 = g_checksum_get_string(checksum.checksum);
  return detected;
}

std::shared_ptr<DetectedPhotoInformation> GdkSniffer::sniff_as(PhotoFileFormat format) {
  std::shared_ptr<DetectedPhotoInformation> detected = GdkSniffer::sniff();
  return detected && detected->file_format == format ? detected : nullptr;
}

void PhotoFileInterrogator::interrogate() {
  for (PhotoFileFormat format : photo_file_format_get_supported()) {
    std::shared_ptr<PhotoFileFormatDriver> driver = photo_file_format_find_driver(format);
    if (!driver) continue;  // a format whose support is not built in
    std::shared_ptr<DetectedPhotoInformation> detected = driver->create_sniffer(file_, options_)->sniff();
    if (!detected) continue;
    if (detected->file_format != format)
      HLOG_FATAL("%s sniffer answered %s", value_name(format).c_str(),
                 value_name(detected->file_format).c_str());
    detected_ = std::move(detected);
    return;
  }
  detected_.reset();
}
