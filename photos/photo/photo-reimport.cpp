/*
 * Takes changes made to a photo's master file into the database and the photo in two halves. The
 * prepare half reads the file, compares it with a copy of the photo's row and returns a state
 * holding the updated copy. The finish half stores that row, copies it into the photo under its
 * locks and then sends the notifications. Writing metadata into the master runs the same two
 * halves with the state marked metadata-only, which leaves edits and the kept picture alone.
 */
#include "photos/photo/photo-reimport.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "common/log.h"
#include "photos/db/database-error.h"
#include "photos/formats/photo-file-adapter.h"
#include "photos/formats/photo-file-sniffer.h"
#include "photos/metadata/photo-metadata.h"
#include "photos/photo/photo-import.h"
#include "photos/photo/photo.h"

namespace {

// As for import: RGB, at least three channels, eight bits each.
bool is_color_acceptable(const DetectedPhotoInformation& detected) {
  // An alpha channel passes, since four channels are at least three; a 16-bit RGB picture does
  // not.
  return detected.colorspace == GDK_COLORSPACE_RGB && detected.channels >= 3 && detected.bits_per_channel == 8;
}

}  // namespace

// Go by the return value, not by `row`: it is already filled when the color format is refused.
bool Photo::verify_file_for_reimport(const Glib::RefPtr<Gio::File>& file, std::optional<BackingPhotoRow>& row,
                                     std::shared_ptr<DetectedPhotoInformation>& detected) const {
  std::tie(row, detected) = photo_query_backing_photo_row(*this, file, PhotoFileSnifferOptions::NO_MD5);
  if (!row) return false;
  if (!detected || !is_color_acceptable(*detected)) {
    HLOG_WARNING("Not re-importing %s: Unsupported color format", file->get_path().c_str());
    return false;
  }
  return true;
}

std::shared_ptr<PhotoReimportMasterState> Photo::prepare_for_reimport_master() const {
  Glib::RefPtr<Gio::File> file = get_master_reader()->get_file();
  // Null `backing` or `detected` ends the reimport here, before any state exists.
  auto [backing, detected] = photo_query_backing_photo_row(
      *this, file, reimport_reads_checksum() ? PhotoFileSnifferOptions::GET_ALL : PhotoFileSnifferOptions::NO_MD5);
  if (!backing || !detected) {
    HLOG_WARNING("Unable to retrieve photo state from %s for reimport", file->get_path().c_str());
    return nullptr;
  }
  if (!is_color_acceptable(*detected)) {
    HLOG_WARNING("Not re-importing %s: Unsupported color format", file->get_path().c_str());
    return nullptr;
  }

  PhotoRow row;
  {
    std::lock_guard lock(row_lock_);
    // The file is read before this lock is taken, and all later work is on the copy, so renders
    // never wait here for the disk.
    row = row_;
  }

  std::vector<std::string> names;
  const std::shared_ptr<PhotoMetadata>& metadata = detected->metadata;
  std::optional<int64_t> exposure;
  if (metadata)
    if (std::optional<MetadataDateTime> date = metadata->get_exposure_date_time()) exposure = date->get_timestamp();
  // The comparisons must come before the assignments below, which overwrite the old values in the
  // same row.
  if (row.md5 != detected->md5) names.push_back("metadata:md5");
  if (backing->original_orientation != row.master.original_orientation) names.push_back("image:orientation");
  if (metadata) {
    // A file without an exposure date counts as unchanged and the row keeps its time, whereas
    // title, comment and rating follow whatever the metadata gives.
    if (exposure && *exposure != row.exposure_time) names.push_back("metadata:exposure-time");
    if (row.title != metadata->get_title()) names.push_back("metadata:name");
    if (row.comment != metadata->get_comment()) names.push_back("metadata:comment");
    if (row.rating != metadata->get_rating()) names.push_back("metadata:rating");
  }

  // The backing row of a file that was never stored has no id; the master's keeps its own.
  backing->id = row.master.id;
  // Must be set before the next line, which replaces the whole master part of the row.
  backing->time_created = row.master.time_created;
  row.master = *backing;
  row.md5 = detected->md5;
  row.exif_md5 = detected->exif_md5;
  row.thumbnail_md5 = detected->thumbnail_md5;
  if (metadata) {
    if (exposure) row.exposure_time = *exposure;
    row.title = metadata->get_title();
    row.comment = metadata->get_comment();
    row.rating = metadata->get_rating();
  }
  // The constructor is private and open to `Photo` as a friend, so `std::make_shared` could not
  // call it.
  return std::shared_ptr<PhotoReimportMasterState>(
      new PhotoReimportMasterState(std::move(row), metadata, std::move(names)));
}

// `state` must not be null, though preparing can return null. The table is written first: if that
// fails, the photo in memory is untouched and nobody is notified.
void Photo::finish_reimport_master(const std::shared_ptr<PhotoReimportMasterState>& state) {
  PhotoRow stored = state->row_;
  try {
    PhotoTable::get_instance()->reimport(stored);
  } catch (const Glib::Error& error) {
    if (DatabaseError::domain().matches(error)) throw;
    HLOG_CRITICAL("Unhandled error reimporting %s: %s", to_string().c_str(), error.what().c_str());
    return;
  }

  bool baseline, source;
  {
    // The block must close before `discard_prefetched`, which takes `prefetch_lock_`:
    // `populate_prefetched` holds that one while taking `row_lock_`, so the opposite order could
    // deadlock. The discard also needs the backing row's new size and time.
    std::lock_guard lock(row_lock_);
    std::lock_guard readers(readers_lock_);
    baseline = is_master_baseline();
    source = is_master_source();
    // This and the old format are read before `row_.master` is replaced. When another file backs
    // the photo the paths differ, and its backing row stays.
    const bool master_is_backing = backing_photo_row_.filepath == row_.master.filepath;
    const PhotoFileFormat old_format = row_.master.file_format;
    row_.master = stored.master;
    if (master_is_backing) backing_photo_row_ = stored.master;
    // Another program may have saved the master in another format under the same name.
    if (stored.master.file_format != old_format && stored.master.filepath)
      master_reader_ = photo_file_format_create_reader(stored.master.file_format, *stored.master.filepath);
    row_.md5 = stored.md5;
    row_.exif_md5 = stored.exif_md5;
    row_.thumbnail_md5 = stored.thumbnail_md5;
    row_.exposure_time = stored.exposure_time;
    // A second copy of the exposure time, which has to change together with the row's.
    exposure_time_ = stored.exposure_time;
    row_.title = stored.title;
    row_.comment = stored.comment;
    row_.rating = stored.rating;
    row_.orientation = stored.orientation;
    row_.time_reimported = stored.time_reimported;
    if (!state->metadata_only_) remove_all_transformations(false);
  }
  // The kept full-size picture shows the old pixels.
  if (!state->metadata_only_) discard_prefetched(true);

  // After the program's own write the file's keywords are the tags' last names only: taking them back
  // would add a flat tag beside every hierarchical one.
  if (state->metadata_ && !state->metadata_only_) apply_user_metadata_for_reimport(*state->metadata_);

  // Copied so that the state stays as prepared. A full reimport that found no differences still
  // reports "image:master"; a metadata-only one then reports no alteration, but the reimported
  // notifications below still go out.
  std::vector<std::string> names = state->alterations_;
  if (!state->metadata_only_) {
    names.push_back("image:master");
    if (baseline) names.push_back("image:baseline");
  }
  if (!names.empty()) notify_altered(Alteration::from_array(names));

  notify_master_reimported(state->metadata_);
  if (baseline) notify_baseline_reimported(state->metadata_);
  if (source) notify_source_reimported(state->metadata_);
}

// A null result does not mean the file is unchanged: it also comes back when the write succeeded
// but rereading the file failed.
std::shared_ptr<PhotoReimportMasterState> Photo::persist_master_metadata(PhotoMetadata& metadata,
                                                                         const MetadataWrite& write) {
  std::shared_ptr<PhotoFileReader> reader = get_master_reader();
  if (!reader || !photo_file_format_can_write_metadata(reader->get_file_format())) return nullptr;
  if (write)
    write(reader->get_file(), metadata);
  else
    reader->create_metadata_writer()->write_metadata(metadata);
  // Reading the file back gives the row the checksums and file facts as they are after the write.
  std::shared_ptr<PhotoReimportMasterState> state = prepare_for_reimport_master();
  if (state) state->metadata_only_ = true;
  return state;
}

void Photo::finish_update_master_metadata(const std::shared_ptr<PhotoReimportMasterState>& state) {
  try {
    finish_reimport_master(state);
  } catch (const Glib::Error& error) {
    // Database errors reach the caller; other GLib errors, such as one from a step after the table
    // write, end here in the log.
    if (DatabaseError::domain().matches(error)) throw;
    HLOG_CRITICAL("Unhandled error updating metadata of %s: %s", to_string().c_str(), error.what().c_str());
  }
}
