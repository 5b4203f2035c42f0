// The developments of a RAW photo: JPEG files made from the master by our decoder or from the preview
// the camera embedded, or the camera's own JPEG that import paired with it. The current one is what
// the photo shows and edits while it has no editable copy.
#include <giomm/fileinfo.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>

#include <atomic>

#include "common/awaiters.h"
#include "common/log.h"
#include "photos/formats/photo-file-adapter.h"
#include "photos/formats/photo-file-sniffer.h"
#include "photos/imaging/scaling.h"
#include "photos/metadata/photo-metadata.h"
#include "photos/metadata/photo-preview.h"
#include "photos/photo/photo.h"

namespace {

// One switch for the whole program, atomic because develop_on_demand reads it from threads other
// than the main one. It governs development on demand; a direct call of switch_raw_developer does
// not look at it.
std::atomic<bool> develop_to_files{false};

constexpr const char* FILE_ATTRIBUTES = "standard::*,time::*,id::file,id::filesystem,etag::value";

// Writes the picture and the master's metadata into a development's claimed file. A metadata failure
// only loses the metadata.
void write_development(GdkPixbuf* picture, const std::string& path, const std::shared_ptr<PhotoMetadata>& metadata) {
  // Outside the try block on purpose: without a picture there is no development, so this error
  // goes to develop_photo, which removes the claimed file.
  photo_file_format_create_writer(PhotoFileFormat::JFIF, path)->write(picture, JpegQuality::HIGH);
  if (!metadata) return;
  try {
    photo_file_format_create_metadata_writer(PhotoFileFormat::JFIF, path)->write_metadata(*metadata);
  } catch (const Glib::Error& error) {
    HLOG_DEBUG("Error accessing embedded preview. Message: %s", error.what().c_str());
  }
}

}  // namespace

bool Photo::get_develop_raw_photos_to_files() { return develop_to_files.load(); }
void Photo::set_develop_raw_photos_to_files(bool develop) { develop_to_files = develop; }

// Tells whether a development exists or could be made, while is_raw_developer_complete tells
// whether its file is there now. An entry in the map is enough for a yes, without a look at the
// disk or at the preview's size.
bool Photo::is_raw_developer_available(RawDeveloper developer) {
  {
    // Held for the lookup alone, so that this method does not keep the lock while it reads the
    // master's metadata.
    std::lock_guard lock(developments_lock_);
    if (developments_ && developments_->count(developer)) return true;
  }
  switch (developer) {
    // The program cannot make the camera's own JPEG, so without an entry in the map it is not to
    // be had.
    case RawDeveloper::CAMERA:
      return false;
    case RawDeveloper::LUMBRA:
      return true;
    case RawDeveloper::EMBEDDED:
      try {
        auto metadata = get_master_metadata();
        int count = metadata ? metadata->get_preview_count() : 0;
        // Judges the last preview, the same one that develop_photo extracts; the two must keep
        // choosing alike. A major axis of 1024 pixels is enough, 1023 is not.
        auto preview = count > 0 ? metadata->get_preview(count - 1) : nullptr;
        return preview && preview->get_pixel_dimensions().major_axis() > 1023;
      } catch (const Glib::Error& error) {
        HLOG_DEBUG("Error accessing embedded preview. Message: %s", error.what().c_str());
        return false;
      }
  }
  return false;
}

// Needs the entry, its path and the file on disk. If the file was deleted behind the program's
// back the answer is false, and the next switch makes it again.
bool Photo::is_raw_developer_complete(RawDeveloper developer) const {
  std::lock_guard lock(developments_lock_);
  if (!developments_) return false;
  auto found = developments_->find(developer);
  return found != developments_->end() && found->second.filepath &&
         Glib::file_test(*found->second.filepath, Glib::FILE_TEST_EXISTS);
}

RawDeveloper Photo::get_raw_developer() const {
  std::lock_guard lock(row_lock_);
  return row_.developer;
}

// Changes the row in memory and nothing else: no file is developed, no database is written and no
// notification is sent. switch_raw_developer does the full change.
void Photo::set_default_raw_developer(RawDeveloper developer) {
  std::lock_guard lock(row_lock_);
  row_.developer = developer;
}

// Tells whether a reader for a development is in place, not whether its file still exists.
bool Photo::is_developed() const {
  std::lock_guard lock(readers_lock_);
  return developer_reader_ != nullptr;
}

// The map's own lock alone: a switch holds it while it takes the row lock.
std::optional<std::vector<BackingPhotoRow>> Photo::get_raw_development_photo_rows() const {
  // Unset means that no map was ever created, which differs from an empty list. The rows are
  // copies, so the caller can use them after the lock is gone.
  std::lock_guard developments(developments_lock_);
  if (!developments_) return std::nullopt;
  std::vector<BackingPhotoRow> rows;
  for (const auto& [developer, row] : *developments_) rows.push_back(row);
  return rows;
}

std::optional<BackingPhotoRow> Photo::get_raw_development_photo_row(RawDeveloper developer) const {
  std::lock_guard developments(developments_lock_);
  if (!developments_) return std::nullopt;
  auto found = developments_->find(developer);
  if (found == developments_->end()) return std::nullopt;
  return found->second;
}

// Unset for a photo that is not RAW, and an empty list for a RAW photo that has no developments.
std::optional<std::vector<Glib::RefPtr<Gio::File>>> Photo::get_raw_developer_files() const {
  if (get_master_file_format() != PhotoFileFormat::RAW) return std::nullopt;
  std::lock_guard developments(developments_lock_);
  std::vector<Glib::RefPtr<Gio::File>> files;
  if (developments_)
    for (const auto& [developer, row] : *developments_) files.push_back(Gio::File::create_for_path(row.filepath.value_or("")));
  return files;
}

// The caller supplies the path and the file format and holds the lock that guards the row; the
// rest of the backing row is read from the file. Throws if the file cannot be read or is not a
// picture, and in that case neither table has been touched.
void Photo::import_developed_backing_photo(PhotoRow& row, RawDeveloper developer, BackingPhotoRow& backing) {
  auto file = Gio::File::create_for_path(backing.filepath.value_or(""));
  auto info = file->query_info(FILE_ATTRIBUTES, Gio::FILE_QUERY_INFO_NOFOLLOW_SYMLINKS);
  PhotoFileInterrogator interrogator(file, PhotoFileSnifferOptions::GET_ALL);
  interrogator.interrogate();
  auto detected = interrogator.get_detected_photo_information();
  if (!detected)
    throw Glib::FileError(Glib::FileError::FAILED, backing.filepath.value_or("") + " is no picture we read");
  backing.dim = detected->image_dim;
  backing.filesize = info->get_size();
  backing.timestamp = static_cast<int64_t>(info->get_attribute_uint64(G_FILE_ATTRIBUTE_TIME_MODIFIED));
  backing.original_orientation = detected->metadata ? detected->metadata->get_orientation() : Orientation::TOP_LEFT;
  // The backing row has to be stored first, because the photo's row then refers to it by id.
  BackingPhotoTable::get_instance()->add(backing);
  PhotoTable::get_instance()->update_raw_development(row, developer, backing.id);
}

// Records a finished file as the photo's development, in the database first and then in the map.
// An exception from the first step leaves the map as it was.
void Photo::add_backing_photo_for_development(RawDeveloper developer, BackingPhotoRow& backing) {
  std::optional<BackingPhotoID> replaced;
  {
    std::lock_guard lock(row_lock_);
    import_developed_backing_photo(row_, developer, backing);
  }
  {
    std::lock_guard lock(developments_lock_);
    if (!developments_) developments_.emplace();
    auto found = developments_->find(developer);
    // If the developer had row 7 and the new one is row 12, row 7 is removed below. If the same
    // row is passed again the ids match and it must stay.
    if (found != developments_->end() && found->second.id != backing.id) replaced = found->second.id;
    (*developments_)[developer] = backing;
  }
  // The row of a development made again is no longer anyone's.
  if (replaced) {
    // A failure is ignored because the new development is already recorded, and nothing in the map
    // refers to the old row any longer.
    try {
      BackingPhotoTable::get_instance()->remove(*replaced);
    } catch (const Glib::Error&) {
    }
  }
  notify_altered(Alteration::create("image", "developer"));
}

// Makes the development's JPEG file and records it, without making it the current one; that is
// left to switch_raw_developer. Returns false when no development came about, and always for
// CAMERA, which cannot be made.
bool Photo::develop_photo(RawDeveloper developer) {
  const std::string master_path = get_master_reader()->get_filepath();
  BackingPhotoRow target;
  PixbufPtr picture;
  std::shared_ptr<PhotoMetadata> metadata;
  switch (developer) {
    case RawDeveloper::CAMERA:
      return false;
    case RawDeveloper::LUMBRA:
      try {
        // Gives the target its path before the decoding starts, so each failure from here on has
        // to remove that file again.
        target = raw_developer_create_backing_row_for_development(developer, master_path);
        picture = get_master_pixbuf(Scaling::for_original(), false);
        if (!picture) {
          HLOG_DEBUG("Could not get preview pixbuf");
          g_unlink(target.filepath->c_str());
          return false;
        }
        photo_file_format_create_writer(PhotoFileFormat::JFIF, *target.filepath)->write(picture.get(), JpegQuality::HIGH);
      } catch (const Glib::Error& error) {
        HLOG_DEBUG("Error developing photo: %s", error.what().c_str());
        // The path is unset when claiming the file was itself what failed, and then there is
        // nothing to remove.
        if (target.filepath) g_unlink(target.filepath->c_str());
        return false;
      }
      // Has its own try block so that a metadata error costs the metadata and not the picture
      // already written.
      try {
        metadata = get_master_metadata();
        if (metadata)
          photo_file_format_create_metadata_writer(PhotoFileFormat::JFIF, *target.filepath)->write_metadata(*metadata);
      } catch (const Glib::Error& error) {
        HLOG_DEBUG("Error developing photo: %s", error.what().c_str());
      }
      break;
    case RawDeveloper::EMBEDDED:
      try {
        metadata = get_master_metadata();
        int count = metadata ? metadata->get_preview_count() : 0;
        if (count == 0) return false;
        // Previews are counted from 0, so with three of them this takes number 2.
        auto preview = metadata->get_preview(count - 1);
        if (!preview) {
          HLOG_DEBUG("Could not get preview from metadata");
          return false;
        }
        picture = preview->get_pixbuf();
        if (!picture) {
          HLOG_DEBUG("Could not get preview pixbuf");
          return false;
        }
        // Claimed only once the picture is in hand, so the returns above have no file to clean up.
        target = raw_developer_create_backing_row_for_development(developer, master_path);
        write_development(picture.get(), *target.filepath, metadata);
      } catch (const Glib::Error& error) {
        HLOG_DEBUG("Error accessing embedded preview. Message: %s", error.what().c_str());
        if (target.filepath) g_unlink(target.filepath->c_str());
        return false;
      }
      break;
  }
  try {
    add_backing_photo_for_development(developer, target);
  } catch (const Glib::Error& error) {
    HLOG_DEBUG("Error adding backing photo as development. Message: %s", error.what().c_str());
    return false;
  }
  notify_raw_development_modified();
  return true;
}

// Settles which developer can serve, makes its file if missing, then moves the row, reader and
// database over to it. EMBEDDED gives way to a camera JPEG if there is one. CAMERA without such a
// JPEG becomes LUMBRA when there is no usable preview; with a usable preview it stays CAMERA,
// finds no entry and returns with nothing switched.
void Photo::switch_raw_developer(RawDeveloper developer, bool on_demand) {
  if (get_master_file_format() != PhotoFileFormat::RAW) return;
  RawDeveloper d = developer;
  if (d == RawDeveloper::EMBEDDED && is_raw_developer_available(RawDeveloper::CAMERA)) d = RawDeveloper::CAMERA;
  // Without a usable embedded preview the program develops the photo itself, unless the camera's own
  // JPEG was asked for and is there: that one needs no preview.
  if (!is_raw_developer_available(RawDeveloper::EMBEDDED) &&
      !(d == RawDeveloper::CAMERA && is_raw_developer_available(RawDeveloper::CAMERA)))
    d = RawDeveloper::LUMBRA;
  {
    // Held for the whole switch so that no other thread changes the map between making a
    // development and using it. The methods called below take the same lock again on this thread,
    // so it has to be a recursive one.
    std::lock_guard developments(developments_lock_);
    // Must be read before the row gets its new developer, or the old development could not be
    // found and deleted below.
    const RawDeveloper stale = get_raw_developer();
    if (!is_raw_developer_complete(d)) develop_photo(d);
    // The entry in the map decides, not the result of develop_photo. With no entry the photo stays
    // with its previous developer.
    if (!developments_ || !developments_->count(d)) return;
    // Edits belong to the picture they were made on; a file made again of the same developer is
    // that picture still.
    const bool keep_edits = on_demand && d == stale;
    // A development made again on demand for the same developer keeps the edits. If EMBEDDED was
    // current but a camera JPEG takes its place, the developer differs and the edits go, even on
    // demand.
    if (!keep_edits) detach_editable(true, true, false);
    BackingPhotoRow current = developments_->at(d);
    {
      std::lock_guard lock(row_lock_);
      std::lock_guard readers(readers_lock_);
      row_.developer = d;
      // While an editable copy exists the backing row describes that copy, and the development
      // must not overwrite it.
      if (!editable_reader_) backing_photo_row_ = current;
      developer_reader_ = photo_file_format_create_reader(current.file_format, current.filepath.value_or(""));
    }
    // A new picture brings its own orientation; with the edits kept, the orientation the photo has
    // now is kept too.
    if (!keep_edits) set_orientation(current.original_orientation);
    try {
      // A database error is only logged: the switch in memory stands.
      std::lock_guard lock(row_lock_);
      PhotoTable::get_instance()->update_raw_development(row_, d, current.id);
    } catch (const Glib::Error& error) {
      HLOG_WARNING("Error updating database: %s", error.what().c_str());
    }
    // The camera's own file is never removed by a switch.
    if (stale != RawDeveloper::CAMERA && stale != d) delete_raw_development(stale);
  }
  notify_altered(Alteration::create("image", "developer"));
  discard_prefetched(true);
}

// Deleting first makes the development incomplete, so it has to be made anew. A camera JPEG cannot
// be, so EMBEDDED takes its place; with the CAMERA entry erased, switch_raw_developer no longer
// turns EMBEDDED back into it. The lock spans both steps so that no other thread sees the gap
// between them.
void Photo::redevelop_raw(RawDeveloper developer) {
  std::lock_guard lock(developments_lock_);
  delete_raw_development(developer);
  set_raw_developer(developer == RawDeveloper::CAMERA ? RawDeveloper::EMBEDDED : developer);
}

// Goes as far as it can: an error from the file or the database is logged, and the entry still
// leaves the map. Returns false, without a notification, when there was no entry.
bool Photo::delete_raw_development(RawDeveloper developer) {
  bool removed;
  {
    std::lock_guard lock(developments_lock_);
    if (!developments_ || !developments_->count(developer)) return false;
    HLOG_DEBUG("Delete raw development: %s %s", to_string().c_str(), raw_developer_to_string(developer).c_str());
    BackingPhotoRow row = developments_->at(developer);
    if (row.filepath) {
      auto file = Gio::File::create_for_path(*row.filepath);
      try {
        // The camera's JPEG goes to the trash, where it can be recovered, because the program
        // could not make it again. The others can be developed anew from the master.
        if (developer == RawDeveloper::CAMERA) file->trash();
        else file->remove();
      } catch (const Glib::Error& error) {
        HLOG_WARNING("Unable to delete RAW development: %s error: %s", row.filepath->c_str(), error.what().c_str());
      }
    }
    try {
      {
        std::lock_guard row_lock(row_lock_);
        // The photo's reference goes before the row it refers to. If this throws, the backing row
        // is kept, so the photo is not left pointing to a missing row.
        PhotoTable::get_instance()->remove_development(row_, developer);
      }
      BackingPhotoTable::get_instance()->remove(row.id);
    } catch (const Glib::Error& error) {
      HLOG_WARNING("Database error while deleting RAW development: %s", error.what().c_str());
    }
    removed = developments_->erase(developer) > 0;
  }
  notify_raw_development_modified();
  return removed;
}

// Removes what was derived from the master before the master itself. Developers without a
// development are passed over, since delete_raw_development returns at once for them.
bool Photo::internal_delete_backing() {
  detach_editable(true, false, true);
  if (get_master_file_format() == PhotoFileFormat::RAW)
    for (RawDeveloper developer : raw_developer_as_array()) delete_raw_development(developer);
  delete_original_file();
  return PhotoSource::internal_delete_backing();
}

// Makes the current developer's file when a picture is wanted and the file is missing. On the home
// thread this is done before returning; on another thread it is only queued, so the caller cannot
// count on the file being there afterwards.
void Photo::develop_on_demand(BackingFetchMode mode) {
  if (!develop_to_files || mode == BackingFetchMode::MASTER || get_master_file_format() != PhotoFileFormat::RAW)
    return;
  RawDeveloper developer = get_raw_developer();
  if (is_raw_developer_complete(developer)) return;
  if (std::this_thread::get_id() == home_thread_) {
    switch_raw_developer(developer, true);
    return;
  }
  {
    std::lock_guard lock(developments_lock_);
    // One bit for each developer: value 2 gives 1 << 2 = 4. While the bit is set, further requests
    // for that developer are dropped, so many threads asking at once queue a single development.
    const auto bit = static_cast<uint8_t>(1u << static_cast<int>(developer));
    if (development_requests_ & bit) return;
    development_requests_ |= bit;
  }
  // The database belongs to the main loop: the development runs there, once, and announces itself.
  struct Request {
    // Weak, so that a waiting request does not keep the photo alive; if the photo is gone when the
    // request runs, nothing happens.
    std::weak_ptr<DataObject> photo;
    RawDeveloper developer;
  };
  // Never run in place: another thread may hold the main context free at this moment.
  GSource* source = g_idle_source_new();
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        auto* request = static_cast<Request*>(data);
        if (auto object = request->photo.lock()) {
          auto* photo = static_cast<Photo*>(object.get());
          {
            // Cleared before the work starts, so that a later request can be queued again even if
            // this development fails.
            std::lock_guard lock(photo->developments_lock_);
            photo->development_requests_ &= static_cast<uint8_t>(~(1u << static_cast<int>(request->developer)));
          }
          // Asks for the developer current now, not the one in the request: it may have changed,
          // or the file may have been made, while the request waited. The request's own developer
          // serves to clear its bit.
          if (!photo->is_raw_developer_complete(photo->get_raw_developer()))
            photo->switch_raw_developer(photo->get_raw_developer(), true);
        }
        return G_SOURCE_REMOVE;
      },
      new Request{weak_from_this(), developer}, [](gpointer data) { delete static_cast<Request*>(data); });
  // The context takes its own reference, so ours can be dropped right after. The request is
  // deleted by the destroy function given with the callback, once the source is finished.
  g_source_attach(source, home_context_);
  g_source_unref(source);
}
