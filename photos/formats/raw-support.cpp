/*
 * Decodes camera RAW files through LibRaw, recognises them, and makes the JPEG developments that
 * stand for them. RawReader's two pixel reads go through decode_raw, which takes a new processor
 * from opening to finished picture, so no decoder state passes between calls. The sniffer goes
 * only as far as the image size and gets its metadata from a RawReader. The developer functions
 * deal in names and labels, except raw_developer_write_development, which reads a master through
 * RawReader and saves the result with the JFIF writers.
 */
#include "raw-support.h"

#include <giomm/error.h>
#include <glib.h>
#include <glibmm/ustring.h>

#include "photos/formats/jfif-support.h"
#include "photos/imaging/image-utilities.h"
#include "photos/raw/graw-processed-image.h"
#include "photos/util/checksum.h"
#include "photos/util/file-utilities.h"

namespace {

constexpr const char* TRANSLATION_DOMAIN = "halcyra-photos";

// Decodes the whole file with a fresh processor, unrotated.
PixbufPtr decode_raw(const std::string& path, bool half_size) {
  GRaw::Processor processor;
  processor.configure_for_rgb_display(half_size);
  // Overrides the turn LibRaw would take from the file. Turned pixels would no longer agree with
  // the orientation that the metadata still states.
  processor.get_output_params().user_flip = static_cast<int>(GRaw::Flip::NONE);
  processor.open_file(path);
  processor.unpack();
  processor.process();
  // The processor and its memory image are gone once this returns, so the pixbuf handed back has
  // to stand without them.
  return processor.make_mem_image()->get_pixbuf_copy();
}

}  // namespace

std::vector<std::string> RawFileFormatProperties::get_known_extensions() const {
  // "raw" twice, as the list has always been.
  return {"3fr", "arw", "srf", "sr2", "bay", "crw", "cr2", "cap", "iiq", "eip", "dcs", "dcr",
          "drf", "k25", "kdc", "dng", "erf", "fff", "mef", "mos", "mrw", "nef", "nrw", "orf",
          "ptx", "pef", "pxn", "r3d", "raf", "raw", "rw2", "raw", "rwl", "rwz", "x3f", "srw"};
}

std::vector<std::string> RawFileFormatProperties::get_mime_types() const {
  return {"image/x-dcraw",     "image/x-canon-cr2",     "image/x-canon-crw",   "image/x-fuji-raf",
          "image/x-adobe-dng", "image/x-panasonic-raw", "image/x-raw",         "image/x-minolta-mrw",
          "image/x-nikon-nef", "image/x-olympus-orf",   "image/x-pentax-pef",  "image/x-sony-arw",
          "image/x-sony-srf",  "image/x-sony-sr2",      "image/x-samsung-raw", "image/x-3fr",
          "image/x-arw",       "image/x-srf",           "image/x-sr2",         "image/x-bay",
          "image/x-crw",       "image/x-cr2",           "image/x-cap",         "image/x-iiq",
          "image/x-eip",       "image/x-dcs",           "image/x-dcr",         "image/x-drf",
          "image/x-k25",       "image/x-kdc",           "image/x-dng",         "image/x-erf",
          "image/x-fff",       "image/x-mef",           "image/x-mos",         "image/x-mrw",
          "image/x-nef",       "image/x-nrw",           "image/x-orf",         "image/x-ptx",
          "image/x-pef",       "image/x-pxn",           "image/x-r3d",         "image/x-raf",
          "image/x-raw",       "image/x-rw2",           "image/x-raw",         "image/x-rwl",
          "image/x-rwz",       "image/x-x3f",           "image/x-srw"};
}

std::string RawFileFormatProperties::get_user_visible_name() const {
  return g_dgettext(TRANSLATION_DOMAIN, "RAW");
}

void RawFileFormatDriver::init() {
  photo_file_format_set_driver(PhotoFileFormat::RAW, std::make_shared<RawFileFormatDriver>());
}

std::shared_ptr<PhotoFileReader> RawFileFormatDriver::create_reader(const std::string& filepath) const {
  return std::make_shared<RawReader>(filepath);
}

std::shared_ptr<PhotoFileSniffer> RawFileFormatDriver::create_sniffer(const Glib::RefPtr<Gio::File>& file,
                                                                      PhotoFileSnifferOptions options) const {
  return std::make_shared<RawSniffer>(file, options);
}

std::shared_ptr<PhotoMetadata> RawReader::read_metadata() {
  std::shared_ptr<PhotoMetadata> metadata = PhotoMetadata::create();
  metadata->read_from_file(get_file());
  return metadata;
}

PixbufPtr RawReader::unscaled_read() { return decode_raw(get_filepath(), false); }

bool RawReader::is_half_size(const Dimensions& full, const Dimensions& scaled) {
  if (full.width <= 0 || full.height <= 0) return false;
  // For a full size of 6000x4000, 1500x1000 gives 0.25 both ways and decodes at half size.
  // 3000x2000 gives exactly 0.5 and 1500x2000 is small in one direction only, so both decode in
  // full. The half-size picture is thus larger than the target, and the scaling after it only
  // shrinks.
  return double(scaled.width) / full.width < 0.5 && double(scaled.height) / full.height < 0.5;
}

PixbufPtr RawReader::scaled_read(const Dimensions& full, const Dimensions& scaled) {
  PixbufPtr decoded = decode_raw(get_filepath(), is_half_size(full, scaled));
  Dimensions target = scaled;
  return resize_pixbuf(decoded.get(), target, GDK_INTERP_BILINEAR);
}

std::shared_ptr<DetectedPhotoInformation> RawSniffer::sniff() {
  auto detected = std::make_shared<DetectedPhotoInformation>();
  GRaw::Processor processor;
  // Set as in decode_raw, so that the width and height reported are those of the unturned picture
  // the reader delivers. Otherwise a portrait shot would have them swapped.
  processor.get_output_params().user_flip = static_cast<int>(GRaw::Flip::NONE);
  const std::string path = file->get_path();
  try {
    processor.open_file(path);
  } catch (const Glib::Error& error) {
    // LibRaw also reports a short file that is no RAW (a few bytes of text) as a read error, having run
    // out of data while identifying it: no RAW either. A real read error is not lost, since the
    // sniffers after this one read the same file.
    if (GRaw::Exception::domain().matches(error, GRaw::Exception::UNSUPPORTED_FILE) ||
        GRaw::Exception::domain().matches(error, GRaw::Exception::IO_ERROR))
      return nullptr;
    throw;
  }
  try {
    processor.unpack();
    processor.adjust_sizes_info_only();
  } catch (const Glib::Error& error) {
    // open_file has identified the file by now, so running out of data here is a true error and is
    // thrown on. Only UNSUPPORTED_FILE still means that it is no RAW.
    if (GRaw::Exception::domain().matches(error, GRaw::Exception::UNSUPPORTED_FILE)) return nullptr;
    throw;
  }
  libraw_image_sizes_t sizes = processor.get_sizes();
  detected->image_dim = Dimensions(sizes.iwidth, sizes.iheight);
  detected->colorspace = 0;  // RGB
  detected->channels = 3;
  detected->bits_per_channel = 8;

  try {
    detected->metadata = RawReader(path).read_metadata();
  } catch (const Glib::Error&) {
    // Unreadable metadata does not fail the sniff: the file is still detected as RAW, only without
    // metadata and the two checksums taken from it.
    detected->metadata.reset();
  }
  // The metadata checksums are always wanted: they find a RAW file imported before under another name.
  if (detected->metadata) {
    std::vector<uint8_t> exif = detected->metadata->flatten_exif(false);
    // Empty data leaves the checksum unset. A checksum of nothing would be the same for all files
    // without EXIF and make them look alike.
    if (!exif.empty()) detected->exif_md5 = md5_binary(exif);
    std::vector<uint8_t> thumbnail = detected->metadata->flatten_exif_preview();
    if (!thumbnail.empty()) detected->thumbnail_md5 = md5_binary(thumbnail);
  }
  if (calc_md5) detected->md5 = md5_file(file);
  detected->format_name = "raw";
  detected->file_format = PhotoFileFormat::RAW;
  return detected;
}

std::array<RawDeveloper, 3> raw_developer_as_array() {
  // raw_developer_from_string tries just the values listed here, so a developer missing from this
  // array could be stored but not read back.
  return {RawDeveloper::LUMBRA, RawDeveloper::CAMERA, RawDeveloper::EMBEDDED};
}

std::string raw_developer_to_string(RawDeveloper developer) {
  switch (developer) {
    case RawDeveloper::CAMERA:
      return "CAMERA";
    case RawDeveloper::EMBEDDED:
      return "EMBEDDED";
    case RawDeveloper::LUMBRA:
      // Leaves the switch for the return below it, which also serves a value outside the enum.
      break;
  }
  return "LUMBRA";
}

std::optional<RawDeveloper> raw_developer_from_string(const std::string& text) {
  // Searches by raw_developer_to_string instead of keeping a second table, so the two directions
  // cannot drift apart.
  for (RawDeveloper developer : raw_developer_as_array())
    if (raw_developer_to_string(developer) == text) return developer;
  return std::nullopt;
}

std::string raw_developer_get_label(RawDeveloper developer) {
  return g_dgettext(TRANSLATION_DOMAIN, developer == RawDeveloper::LUMBRA ? "Lumbra" : "Camera");
}

bool raw_developer_is_equivalent(RawDeveloper a, RawDeveloper b) {
  if (a == b) return true;
  return (a == RawDeveloper::CAMERA && b == RawDeveloper::EMBEDDED) ||
         (a == RawDeveloper::EMBEDDED && b == RawDeveloper::CAMERA);
}

std::string raw_developer_get_development_name(RawDeveloper developer, const std::string& raw_basename) {
  auto [name, ext] = disassemble_filename(raw_basename);
  std::string suffix;
  // EMBEDDED turns IMG_0001.CR2 into IMG_0001_CR2_embedded.jpg. The old extension stays in the
  // name to keep IMG_0001.CR2 and IMG_0001.NEF apart; a name without one keeps the underscore, as
  // in IMG_0001__embedded.jpg.
  if (developer != RawDeveloper::CAMERA)
    suffix = "_" + Glib::ustring(raw_developer_to_string(developer)).lowercase();
  return name + "_" + ext.value_or("") + suffix + ".jpg";
}

void raw_developer_write_development(RawDeveloper developer, const std::string& master_path,
                                     const std::string& development_path) {
  RawReader master(master_path);
  std::shared_ptr<PhotoMetadata> metadata = master.read_metadata();
  PixbufPtr image;
  switch (developer) {
    case RawDeveloper::LUMBRA:
      image = master.unscaled_read();
      break;
    case RawDeveloper::EMBEDDED: {
      int count = metadata->get_preview_count();
      // No previews at all, a preview that comes back null and one that yields no pixbuf end in
      // the same NOT_FOUND error, before the development file is touched.
      std::shared_ptr<PhotoPreview> preview = count > 0 ? metadata->get_preview(count - 1) : nullptr;
      if (preview) image = preview->get_pixbuf();
      if (!image) throw Gio::Error(Gio::Error::NOT_FOUND, "No embedded preview to develop in " + master_path);
      break;
    }
    case RawDeveloper::CAMERA:
      throw Gio::Error(Gio::Error::INVALID_ARGUMENT,
                       "The camera's development of " + master_path + " is its own file");
  }
  // The image goes first: the metadata is put into the JPEG that this line creates, and writing
  // the image afterwards would replace the file and lose it.
  JfifWriter(development_path).write(image.get(), RAW_DEVELOPMENT_QUALITY);
  JfifMetadataWriter(development_path).write_metadata(*metadata);
}
