// Export of a photo as shown, and the editable copy that outside editors work on: made by a full-size
// export beside the source file, then watched so that what the editor saves becomes the photo.
#include <fcntl.h>
#include <gio/gio.h>
#include <giomm/appinfo.h>
#include <glibmm/fileutils.h>
#include <glibmm/spawn.h>
#include <unistd.h>

#include <cerrno>

#include "common/log.h"
#include "photos/config/configuration-facade.h"
#include "photos/formats/jpeg-stream.h"
#include "photos/formats/photo-file-adapter.h"
#include "photos/formats/photo-file-format-driver.h"
#include "photos/formats/photo-file-sniffer.h"
#include "photos/formats/tiff-pages.h"
#include "photos/media/transaction-controller.h"
#include "photos/metadata/photo-metadata.h"
#include "photos/photo/photo-import.h"
#include "photos/photo/photo.h"
#include "photos/threads/one-shot-scheduler.h"
#include "photos/util/file-utilities.h"

namespace {

constexpr const char* FILE_ATTRIBUTES = "standard::*,time::*,id::file,id::filesystem,etag::value";
constexpr const char* SOFTWARE_VERSION = "0.2";
const std::vector<std::string> kXmpOrientation = {"Xmp.tiff.Orientation"};

std::string software_name() { return g_dgettext("halcyra-photos", "Photos"); }

// The file's modification date is the time of this save; the exposure date, written just before
// into the same tag among others, is kept in its own tags.
void stamp_modification(PhotoMetadata& metadata) {
  metadata.set_modification_date_time(MetadataDateTime(g_get_real_time() / G_USEC_PER_SEC),
                                      PhotoMetadataSetOption::AT_LEAST_DEFAULT_DOMAIN);
}

bool same_file(const Glib::RefPtr<Gio::File>& a, const Glib::RefPtr<Gio::File>& b) {
  if (!a || !b) return !a && !b;
  return a->equal(b);
}

[[noreturn]] void raise_file_error(int code, const std::string& what, const std::string& path) {
  throw Glib::FileError(Glib::FileError::Code(g_file_error_from_errno(code)),
                        what + " " + path + ": " + g_strerror(code));
}

// Written into the file that is there, as the picture writers write: a copy put in place by a
// rename would go through a hidden file of its own, which a save killed half-way would leave behind.
void copy_over(const std::shared_ptr<PhotoFileAdapter>& source, const Glib::RefPtr<Gio::File>& target) {
  const std::string from = source->get_file()->get_path(), to = target->get_path();
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) raise_file_error(errno, "Unable to read", from);
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    const int code = errno;
    close(in);
    raise_file_error(code, "Unable to create", to);
  }
  char block[64 * 1024];
  int failure = 0;
  bool reading = true;
  while (!failure) {
    const ssize_t got = read(in, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) failure = errno;
      break;
    }
    for (ssize_t done = 0; !failure && done < got;) {
      const ssize_t put = write(out, block + done, size_t(got - done));
      if (put < 0 && errno != EINTR) {
        failure = errno;
        reading = false;
      }
      if (put > 0) done += put;
    }
  }
  close(in);
  if (close(out) != 0 && !failure) {
    failure = errno;
    reading = false;
  }
  if (failure) raise_file_error(failure, reading ? "Unable to read" : "Unable to write", reading ? from : to);
}

// The capture date a file written of the photo carries. A photo whose file has none is shown at its
// file's time, which is no capture date: written, it would pass for one in every other program.
std::optional<MetadataDateTime> capture_date(const Photo& photo, const PhotoMetadata& metadata) {
  const int64_t exposure = photo.get_exposure_time();
  if (exposure == 0 || (!metadata.get_exposure_date_time() && exposure == photo.get_timestamp())) return std::nullopt;
  return MetadataDateTime(exposure);
}

// The density a JPEG's first EXIF directory gives, made anew for it: its JFIF header's, else EXIF's
// own default of 72 dots per inch.
PhotoMetadata::JpegDensity jpeg_density_of(const std::string& path) {
  PhotoMetadata::JpegDensity density;
  try {
    const std::optional<JpegHeader> header = jpeg_read_header_of(path);
    if (header && header->density_unit != 0 && header->x_density && header->y_density) {
      density.x = header->x_density;
      density.y = header->y_density;
      density.unit = header->density_unit == 2 ? 3 : 2;
    }
  } catch (const Glib::Error&) {
  }
  return density;
}

// The EXIF tags a write sets of its own, which a PNG without EXIF is not given: the metadata library
// writes a PNG's EXIF into a text chunk of its own kind, which other readers warn of. The dates it
// sets are in XMP too.
const std::vector<std::string> kOwnPngExif = {"Exif.Image.Software",         "Exif.Image.DateTime",
                                              "Exif.Image.Orientation",      "Exif.Photo.PixelXDimension",
                                              "Exif.Photo.PixelYDimension",  "Exif.Photo.DateTimeOriginal",
                                              "Exif.Photo.DateTimeDigitized"};

// The destination with its extension fitted to the format. A file renamed so must not replace one the
// caller never named: then the first free numbered name is claimed.
Glib::RefPtr<Gio::File> fitted_destination(const Glib::RefPtr<Gio::File>& destination, PhotoFileFormat format) {
  auto properties = photo_file_format_get_properties(format);
  auto converted = properties ? properties->convert_file_extension(destination) : destination;
  if (same_file(converted, destination) || !converted->query_exists()) return converted;
  bool collision = false;
  auto free = generate_unique_file(converted->get_parent(), converted->get_basename(), collision);
  if (!free)
    throw Gio::Error(Gio::Error::EXISTS, "No free name for " + converted->get_path());
  return free;
}

}  // namespace

PhotoFileFormat Photo::get_file_format() const {
  std::lock_guard lock(row_lock_);
  return backing_photo_row_.file_format;
}

PhotoFileFormat Photo::get_best_export_file_format() const {
  PhotoFileFormat format = get_file_format();
  return photo_file_format_can_write(format) ? format : photo_file_format_get_system_default_format();
}

std::string Photo::get_export_basename(std::optional<PhotoFileFormat> format) const {
  PhotoFileFormat chosen = format.value_or(get_best_export_file_format());
  auto properties = photo_file_format_get_properties(chosen);
  auto master = get_master_file();
  return properties ? properties->convert_file_extension(master)->get_basename() : master->get_basename();
}

bool Photo::is_export_required(const Scaling& scaling, PhotoFileFormat format) {
  return !scaling.is_unscaled() || has_alterations() || has_user_generated_metadata() || format != get_file_format();
}

Glib::RefPtr<Gio::File> Photo::export_to(const Glib::RefPtr<Gio::File>& destination, const Scaling& scaling,
                                         JpegQuality quality, PhotoFileFormat format, bool direct_copy,
                                         bool export_metadata) {
  if (direct_copy) {
    copy_over(get_master_reader(), destination);
    return destination;
  }

  if (scaling.is_unscaled() && (!has_alterations() || only_metadata_changed()) && format == get_file_format() &&
      format == PhotoFileFormat::JFIF) {
    std::shared_ptr<PhotoFileReader> source;
    bool from_master = false;
    {
      std::lock_guard lock(readers_lock_);
      if (editable_reader_ && photo_file_format_can_write_metadata(editable_reader_->get_file_format())) {
        source = editable_reader_;
      } else if (developer_reader_ && photo_file_format_can_write_metadata(developer_reader_->get_file_format())) {
        source = developer_reader_;
      } else if (photo_file_format_can_write_metadata(master_reader_->get_file_format())) {
        source = master_reader_;
        from_master = true;
      }
    }
    if (source) {
      auto target = fitted_destination(destination, source->get_file_format());
      auto writer = photo_file_format_create_metadata_writer(source->get_file_format(), target->get_path());
      HLOG_DEBUG("Exporting full-sized copy of %s to %s", to_string().c_str(), target->get_path().c_str());
      copy_over(source, target);

      auto title = get_title();
      auto comment = get_comment();
      bool untouched = !has_alterations() && from_master && !has_user_generated_metadata() && !title && !comment &&
                       export_metadata;
      if (!untouched) {
        auto metadata = source->read_metadata();
        if (!metadata) metadata = photo_file_format_create_metadata(source->get_file_format());
        const PhotoMetadata::ExifDirectories exif_before = metadata->get_exif_directories();
        HLOG_DEBUG("Updating metadata of %s", target->get_path().c_str());
        metadata->set_exposure_date_time(capture_date(*this, *metadata), PhotoMetadataSetOption::ALL_DOMAINS);
        if (export_metadata) {
          metadata->set_title(title, PhotoMetadataSetOption::ALL_DOMAINS);
          metadata->set_comment(comment);
          // The pixels stay as stored, their turn in the Orientation tag: the size tags give the stored size.
          metadata->set_pixel_dimensions(get_dimensions(PHOTO_EXCEPTION_ORIENTATION), PhotoMetadataSetOption::ALL_DOMAINS);
          metadata->set_orientation(get_orientation());
          metadata->set_software(software_name(), SOFTWARE_VERSION);
          if (get_orientation() != get_baseline_photo_row().original_orientation) metadata->remove_exif_thumbnail();
          set_user_metadata_for_export(*metadata);
          stamp_modification(*metadata);
        } else {
          metadata->clear();
        }
        std::optional<PhotoMetadata::JpegDensity> jpeg;
        if (source->get_file_format() == PhotoFileFormat::JFIF) jpeg = jpeg_density_of(target->get_path());
        metadata->complete_new_exif_directories(exif_before, jpeg, get_dimensions(PHOTO_EXCEPTION_ORIENTATION));
        writer->write_metadata(*metadata);
      }
      return target;
    }
  }

  auto metadata = get_metadata();
  if (!metadata) metadata = photo_file_format_create_metadata(format);
  const PhotoMetadata::ExifDirectories exif_before = metadata->get_exif_directories();
  if (!photo_file_format_can_write(format)) format = photo_file_format_get_system_default_format();
  auto writer = photo_file_format_create_writer(format, destination->get_path());
  // A picture written again in its own format keeps its file's encoding, and what the file holds
  // beside the picture: its other pages at the picture's own size, its texts with its metadata.
  auto own_reader = get_source_reader();
  const bool own_form = own_reader && own_reader->get_file_format() == format;
  if (own_form) writer->keep_form_of(own_reader->get_filepath(), {scaling.is_unscaled(), export_metadata});
  // The tags of a TIFF's other pages and sub-images are the pages themselves, which the metadata
  // library would write as pages without their pictures.
  if (format == PhotoFileFormat::TIFF || (own_reader && own_reader->get_file_format() == PhotoFileFormat::TIFF))
    remove_tiff_page_tags(*metadata, true);
  HLOG_DEBUG("Saving transformed version of %s to %s in file format %s", to_string().c_str(),
             destination->get_path().c_str(), value_name(format).c_str());

  // Only a JPEG written keeps its pixels as stored and its turn in the Orientation tag: other readers
  // of other formats ignore that tag, so there the pixels themselves are turned.
  PhotoFileFormat own = get_file_format();
  bool oriented_by_metadata =
      format == PhotoFileFormat::JFIF && (own == PhotoFileFormat::JFIF || own == PhotoFileFormat::RAW);
  // The metadata of the pixels written, whose size a scaled export makes smaller than the photo's.
  auto prepare_metadata = [&](const Dimensions& written_size) {
    HLOG_DEBUG("Setting EXIF for %s", destination->get_path().c_str());
    if (export_metadata) {
      metadata->set_title(get_title(), PhotoMetadataSetOption::ALL_DOMAINS);
      metadata->set_comment(get_comment());
      metadata->set_software(software_name(), SOFTWARE_VERSION);
      metadata->set_exposure_date_time(capture_date(*this, *metadata), PhotoMetadataSetOption::ALL_DOMAINS);
      metadata->remove_tags({"Exif.Iop.RelatedImageWidth", "Exif.Iop.RelatedImageHeight"});
      metadata->remove_exif_thumbnail();
      if (has_user_generated_metadata()) set_user_metadata_for_export(*metadata);
      stamp_modification(*metadata);
    } else {
      metadata->clear();
    }
    // A TIFF's size and turn are its directory's own: the EXIF size tags are not for TIFF (writing
    // them would make it an EXIF directory it did not have), and XMP's would only repeat them. Those
    // it has are kept right.
    std::vector<std::string> absent;
    if (format == PhotoFileFormat::TIFF)
      for (const auto* tags : {&PhotoMetadata::WIDTH_TAGS, &PhotoMetadata::HEIGHT_TAGS, &kXmpOrientation})
        for (const std::string& tag : *tags)
          if (!metadata->has_tag(tag)) absent.push_back(tag);
    metadata->set_pixel_dimensions(written_size, PhotoMetadataSetOption::ALL_DOMAINS);
    metadata->set_orientation(oriented_by_metadata ? get_orientation() : Orientation::TOP_LEFT);
    metadata->remove_tags(absent);
    if (format == PhotoFileFormat::PNG && own_form && !exif_before.image) metadata->remove_tags(kOwnPngExif);
    std::optional<PhotoMetadata::JpegDensity> jpeg;
    if (format == PhotoFileFormat::JFIF)
      jpeg = own_form ? jpeg_density_of(own_reader->get_filepath()) : PhotoMetadata::JpegDensity();
    metadata->complete_new_exif_directories(exif_before, jpeg, written_size);
  };

  // A JPEG whose colours alone change, written again as a JPEG of its own size, streams from file to
  // file: decoded, adjusted and encoded a band of rows at a time, all three at once, with its
  // metadata written before the pixels rather than by a second pass over the whole file.
  auto source = get_source_reader();
  if (oriented_by_metadata && scaling.is_unscaled() && source && source->get_file_format() == PhotoFileFormat::JFIF &&
      has_color_adjustments() && !has_redeye_transformations() && !get_raw_crop() && !get_straighten()) {
    const JpegSegmentsFor segments = [&](const Dimensions& size) {
      prepare_metadata(size);
      return jpeg_metadata_segments(*metadata);
    };
    if (jpeg_transform_stream(source->get_filepath(), destination->get_path(), quality, *get_pixel_transformer(), 0,
                              segments))
      return destination;
  }
  PixbufPtr picture =
      get_pixbuf_with_options(scaling, oriented_by_metadata ? PHOTO_EXCEPTION_ORIENTATION : PHOTO_EXCEPTION_NONE,
                              BackingFetchMode::SOURCE, false);
  writer->write(picture.get(), quality);
  prepare_metadata(Dimensions::for_pixbuf(picture.get()));
  photo_file_format_create_metadata_writer(format, destination->get_path())->write_metadata(*metadata);
  return destination;
}

std::shared_ptr<PhotoFileReader> Photo::get_editable_reader() const {
  std::lock_guard lock(readers_lock_);
  return editable_reader_;
}

BackingPhotoID Photo::get_editable_id() const {
  std::lock_guard lock(row_lock_);
  return row_.editable_id;
}

bool Photo::does_editable_exist() const {
  auto reader = get_editable_reader();
  return reader && reader->file_exists();
}

Glib::RefPtr<Gio::File> Photo::get_modified_file() {
  Glib::RefPtr<Gio::File> file;
  PhotoFileFormat format;
  bool claimed = false;
  {
    std::lock_guard readers(readers_lock_);
    if (editable_reader_) {
      file = editable_reader_->get_file();
      format = editable_reader_->get_file_format();
    } else {
      std::lock_guard row(row_lock_);
      format = backing_photo_row_.file_format;
      if (!photo_file_format_can_write(format)) format = photo_file_format_get_system_default_format();
      auto source = get_file();
      auto [name, extension] = disassemble_filename(source->get_basename());
      auto properties = photo_file_format_get_properties(format);
      std::string ext = extension && properties->is_recognized_extension(*extension)
                            ? *extension
                            : properties->get_default_extension();
      bool collision = false;
      std::string modified = g_dgettext("halcyra-photos", "modified");
      file = generate_unique_file(source->get_parent(), name + "_" + modified + "." + ext, collision);
      if (!file) throw Gio::Error(Gio::Error::EXISTS, "No free name for the editable copy of " + source->get_path());
      claimed = true;
    }
  }

  // A name just claimed is an empty file: the photo goes into it however few its edits, or the
  // editor would get nothing to open and the photo no copy to watch.
  if ((claimed || !file->query_exists() || has_transformations()) && photo_file_format_can_write(format)) {
    halt_monitoring_editable();
    try {
      export_to(file, Scaling::for_original(), JpegQuality::MAXIMUM, format, false, true);
    } catch (const Glib::Error& error) {
      try {
        file->remove();
      } catch (const Glib::Error& removal) {
        HLOG_WARNING("Unable to delete editable file %s after export error: %s", file->get_path().c_str(),
                     removal.what().c_str());
      }
      throw;
    }
    remove_all_transformations(false);
    update_editable(false, photo_file_format_create_reader(format, file->get_path()));
  }
  if (!editable_monitor_) start_monitoring_editable(file);
  return file;
}

void Photo::start_monitoring_editable(const Glib::RefPtr<Gio::File>& file) {
  halt_monitoring_editable();
  auto monitor = file->monitor_file(Gio::FILE_MONITOR_NONE);
  editable_monitor_connection_ = monitor->signal_changed().connect(
      [this](const Glib::RefPtr<Gio::File>& changed, const Glib::RefPtr<Gio::File>&, Gio::FileMonitorEvent event) {
        on_editable_file_changed(changed, event);
      });
  editable_monitor_ = monitor;
}

void Photo::halt_monitoring_editable() {
  if (!editable_monitor_) return;
  editable_monitor_connection_.disconnect();
  editable_monitor_->cancel();
  editable_monitor_.reset();
}

void Photo::on_editable_file_changed(const Glib::RefPtr<Gio::File>& file, Gio::FileMonitorEvent event) {
  auto reader = get_editable_reader();
  if (!reader || !same_file(file, reader->get_file())) return;
  GEnumClass* events = G_ENUM_CLASS(g_type_class_ref(G_TYPE_FILE_MONITOR_EVENT));
  GEnumValue* value = g_enum_get_value(events, static_cast<int>(event));
  HLOG_DEBUG("EDITABLE %s: %s", value ? value->value_name : "?", file->get_path().c_str());
  g_type_class_unref(events);
  auto schedule = [this](std::unique_ptr<OneShotScheduler>& scheduler, const char* name, void (Photo::*run)(),
                         unsigned msec) {
    if (!scheduler) scheduler = std::make_unique<OneShotScheduler>(name, [this, run] { (this->*run)(); }, clock());
    scheduler->after_timeout(msec, true);
  };
  switch (event) {
    case Gio::FILE_MONITOR_EVENT_CHANGED:
    case Gio::FILE_MONITOR_EVENT_CREATED:
      schedule(reimport_editable_scheduler_, "Photo.reimport_editable", &Photo::on_reimport_editable, 1000);
      break;
    case Gio::FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED:
      schedule(update_editable_attributes_scheduler_, "Photo.update_editable_attributes",
               &Photo::on_update_editable_attributes, 1000);
      break;
    case Gio::FILE_MONITOR_EVENT_DELETED:
      schedule(remove_editable_scheduler_, "Photo.remove_editable", &Photo::on_remove_editable, 3000);
      break;
    default:
      break;
  }
  discard_prefetched(true);
}

void Photo::on_reimport_editable() {
  discard_prefetched(true);
  HLOG_DEBUG("Reimporting editable for %s", to_string().c_str());
  try {
    reimport_editable();
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Unable to reimport photo %s changed by external editor: %s", to_string().c_str(),
                 error.what().c_str());
  }
}

void Photo::on_update_editable_attributes() {
  HLOG_DEBUG("Updating editable attributes for %s", to_string().c_str());
  try {
    update_editable(true, nullptr);
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Unable to update editable attributes: %s", error.what().c_str());
  }
}

void Photo::on_remove_editable() {
  if (!get_editable_reader()) return;
  if (does_editable_exist()) {
    HLOG_DEBUG("Not removing editable for %s: file exists", to_string().c_str());
    return;
  }
  HLOG_DEBUG("Removing editable for %s: file no longer exists", to_string().c_str());
  detach_editable(false, true, true);
}

void Photo::update_editable(bool only_attributes, const std::shared_ptr<PhotoFileReader>& new_reader) {
  auto old_reader = get_editable_reader();
  auto reader = new_reader ? new_reader : old_reader;
  if (!reader) {
    detach_editable(false, true, true);
    return;
  }

  BackingPhotoID editable_id = get_editable_id();
  bool timestamp_changed = false, size_changed = false;
  if (!editable_id.is_valid()) {
    auto [backing, detected] = photo_query_backing_photo_row(*this, reader->get_file(), PhotoFileSnifferOptions::NO_MD5);
    if (backing) {
      BackingPhotoTable::get_instance()->add(*backing);
      std::lock_guard lock(row_lock_);
      PhotoTable::get_instance()->attach_editable(row_, backing->id);
      editable_ = *backing;
      backing_photo_row_ = *backing;
      set_orientation(backing->original_orientation);
      timestamp_changed = size_changed = true;
    }
  } else if (only_attributes) {
    Glib::RefPtr<Gio::FileInfo> info;
    try {
      info = reader->get_file()->query_info(FILE_ATTRIBUTES, Gio::FILE_QUERY_INFO_NOFOLLOW_SYMLINKS);
    } catch (const Glib::Error& error) {
      HLOG_WARNING("Unable to read editable filesystem info for %s: %s", to_string().c_str(), error.what().c_str());
      detach_editable(false, true, true);
      return;
    }
    auto timestamp = static_cast<int64_t>(info->get_attribute_uint64(G_FILE_ATTRIBUTE_TIME_MODIFIED));
    int64_t size = info->get_size();
    BackingPhotoTable::get_instance()->update_attributes(editable_id, timestamp, size);
    std::lock_guard lock(row_lock_);
    if (editable_) {
      timestamp_changed = editable_->timestamp != timestamp;
      size_changed = editable_->filesize != size;
      editable_->timestamp = timestamp;
      editable_->filesize = size;
      backing_photo_row_.timestamp = timestamp;
      backing_photo_row_.filesize = size;
    }
  } else {
    auto [backing, detected] = photo_query_backing_photo_row(*this, reader->get_file(), PhotoFileSnifferOptions::NO_MD5);
    // A file that is no longer a picture leaves the stored copy as it is.
    if (backing) {
      backing->id = editable_id;
      BackingPhotoTable::get_instance()->update(*backing);
      std::lock_guard lock(row_lock_);
      timestamp_changed = !editable_ || editable_->timestamp != backing->timestamp;
      size_changed = !editable_ || editable_->filesize != backing->filesize;
      editable_ = *backing;
      backing_photo_row_ = *backing;
      set_orientation(backing->original_orientation);
    }
  }

  if (new_reader) {
    {
      std::lock_guard lock(readers_lock_);
      editable_reader_ = new_reader;
    }
    if (new_reader != old_reader) {
      notify_baseline_replaced();
      notify_editable_replaced(old_reader ? old_reader->get_file() : Glib::RefPtr<Gio::File>(),
                               new_reader->get_file());
    }
  }

  std::vector<std::string> names;
  if (timestamp_changed) {
    names.insert(names.end(), {"metadata:editable-timestamp", "metadata:baseline-timestamp"});
    if (has_editable()) names.push_back("metadata:source-timestamp");
  }
  if (size_changed || new_reader) {
    names.insert(names.end(), {"image:editable", "image:baseline"});
    if (has_editable()) names.push_back("image:source");
  }
  if (!names.empty()) notify_altered(Alteration::from_array(names));
}

void Photo::set_editable_file(const Glib::RefPtr<Gio::File>& file) {
  Glib::RefPtr<Gio::File> old_file;
  {
    std::lock_guard row(row_lock_);
    std::lock_guard readers(readers_lock_);
    if (!editable_reader_ || !editable_ || same_file(editable_reader_->get_file(), file)) return;
    old_file = editable_reader_->get_file();
    try {
      BackingPhotoTable::get_instance()->set_filepath(row_.editable_id, file->get_path());
    } catch (const Glib::Error& error) {
      TransactionController::report_error(error);
      return;
    }
    editable_->filepath = file->get_path();
    backing_photo_row_.filepath = file->get_path();
    editable_reader_ = photo_file_format_create_reader(editable_->file_format, file->get_path());
  }
  bool watched = static_cast<bool>(editable_monitor_);
  if (watched) start_monitoring_editable(file);
  notify_editable_replaced(old_file, file);
  notify_baseline_replaced();
  notify_altered(Alteration::from_list("backing:editable,backing:baseline,backing:source"));
}

void Photo::update_editable_modification_time(const Glib::RefPtr<Gio::FileInfo>& info) {
  auto timestamp = static_cast<int64_t>(info->get_attribute_uint64(G_FILE_ATTRIBUTE_TIME_MODIFIED));
  {
    std::lock_guard lock(row_lock_);
    if (!row_.editable_id.is_valid() || !editable_ || editable_->timestamp == timestamp) return;
    BackingPhotoTable::get_instance()->update_timestamp(row_.editable_id, timestamp);
    editable_->timestamp = timestamp;
    backing_photo_row_.timestamp = timestamp;
  }
  notify_altered(Alteration::from_list("metadata:editable-timestamp,metadata:baseline-timestamp"));
}

void Photo::open_with_external_editor(const std::string& command_line, ConfigurationFacade& config) {
  auto file = get_modified_file();
  config.set_external_photo_app(command_line);
  launch_editor(file, command_line);
}

void Photo::open_with_raw_external_editor(const std::string& command_line, ConfigurationFacade& config) {
  config.set_external_raw_app(command_line);
  launch_editor(get_master_file(), command_line);
}

bool Photo::launch_editor(const Glib::RefPtr<Gio::File>& file, const std::string& command_line) {
  if (command_line.find_first_not_of(" \t\n") == std::string::npos) return false;
  GError* error = nullptr;
  GAppInfo* info = g_app_info_create_from_commandline(command_line.c_str(), "", G_APP_INFO_CREATE_NONE, &error);
  if (info) {
    GList* files = g_list_append(nullptr, file->gobj());
    gboolean launched = g_app_info_launch(info, files, nullptr, &error);
    g_list_free(files);
    g_object_unref(info);
    if (error) throw Glib::Error(error);
    return launched;
  }
  g_clear_error(&error);
  Glib::spawn_async("/", std::vector<std::string>{command_line, file->get_path()}, Glib::SPAWN_SEARCH_PATH);
  return true;
}
