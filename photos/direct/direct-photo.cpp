/*
 * Keeps the process's one direct-edit collection and turns placeholder photos into fully read
 * ones. A photo starts from a row prepared without a full read, and demand_load later reads the
 * master, settles its exposure time and records its size. The preview is built on demand, shared
 * between threads under its own lock, and dropped at every alteration. Rotation is switched off by
 * rotate and on again by the next full render, with the signal always emitted on the photo's home
 * thread.
 */
#include "photos/direct/direct-photo.h"

#include <glib.h>

#include <thread>

#include "common/log.h"
#include "photos/db/photo-table.h"
#include "photos/direct/direct-photo-source-collection.h"
#include "photos/imaging/orientation.h"
#include "photos/metadata/photo-metadata.h"
#include "photos/metadata/photo-preview.h"
#include "photos/photo/photo-reimport.h"

namespace {

// Answers a reference, so init and internal_reset replace the pointer in place.
std::shared_ptr<DirectPhotoSourceCollection>& global_collection() {
  static std::shared_ptr<DirectPhotoSourceCollection> collection;
  return collection;
}

// Orientation, crop and straighten are left out: the dimensions are those of the stored picture.
constexpr unsigned DIMENSION_EXCEPTIONS = PHOTO_EXCEPTION_ORIENTATION | PHOTO_EXCEPTION_CROP | PHOTO_EXCEPTION_STRAIGHTEN;

}  // namespace

DirectPhoto::~DirectPhoto() = default;

void DirectPhoto::init(const Glib::RefPtr<Gio::File>& initial_file) {
  internal_reset();
  global_collection() = DirectPhotoSourceCollection::create(initial_file);
  std::shared_ptr<DirectPhoto> photo;
  if (auto error = global_collection()->fetch(initial_file, photo, false))
    HLOG_WARNING("fetch error: %s", error->c_str());
  // fetch does not add a new photo, so it is added here, ahead of discovery, which then skips the
  // file. If no photo came back, the folder is still read.
  if (photo) global_collection()->add(photo);
  global_collection()->start_discovery();
}

const std::shared_ptr<DirectPhotoSourceCollection>& DirectPhoto::global() { return global_collection(); }

void DirectPhoto::internal_reset() {
  if (auto& collection = global_collection()) {
    // Others may share the collection, so dropping this reference alone might not end its reads.
    collection->stop_discovery();
    collection.reset();
  }
}

// Does in one call, on the calling thread, what the folder's discovery splits between a worker and
// the main loop.
ImportResult DirectPhoto::internal_import(const Glib::RefPtr<Gio::File>& file, std::shared_ptr<DirectPhoto>& photo) {
  PhotoImportParams params;
  params.file = file;
  params.import_id = ImportID::generate();
  params.sniffer_options = PhotoFileSnifferOptions::NO_MD5;
  photo_create_pre_import(params);
  photo = import_prepared(params);
  return ImportResult::SUCCESS;
}

std::shared_ptr<DirectPhoto> DirectPhoto::import_prepared(PhotoImportParams& params) {
  PhotoTable::get_instance()->add(params.row);
  // The photo takes its own copy of the row, made after the table has had it.
  return std::shared_ptr<DirectPhoto>(new DirectPhoto(params.row));
}

ImportResult DirectPhoto::demand_load() {
  if (!loaded_) {
    try {
      auto state = prepare_for_reimport_master();
      // Thrown so that an unreadable picture and a failing database leave through the same
      // handler.
      if (!state) throw Gio::Error(Gio::Error::FAILED, "the file cannot be read as a picture");
      finish_reimport_master(state);
    } catch (const Glib::Error& error) {
      HLOG_WARNING("Database error on re-importing image: %s", error.what().c_str());
      return ImportResult::DATABASE_ERROR;
    }
    // Set only after a successful read, so a failed load is tried again on the next call.
    loaded_ = true;
    settle_undated_exposure_time();
  }
  record_dimensions();
  return ImportResult::SUCCESS;
}

void DirectPhoto::record_dimensions() {
  // The reimport read the stored picture's size from the file's header. Rendering the whole picture
  // again only to measure it would hold a full-size copy or two each time the photo is shown; only a
  // RAW file, whose developed picture may differ from what its header says, is rendered for it.
  if (get_master_file_format() != PhotoFileFormat::RAW) {
    std::lock_guard lock(row_lock_);
    // A size without area, such as 0 by 0, is no answer and falls through to the render. The lock
    // ends with this block, so it is not held while rendering.
    if (row_.master.dim.has_area()) {
      // With an editable file the backing row describes that file, so only the master's size may
      // change.
      if (!has_editable()) backing_photo_row_.dim = row_.master.dim;
      return;
    }
  }
  try {
    // Leaving out the crop matters: a 6000 by 4000 picture cropped to 3000 by 2000 is still
    // recorded as 6000 by 4000.
    PixbufPtr picture = get_pixbuf_with_options(Scaling::for_original(), DIMENSION_EXCEPTIONS, BackingFetchMode::BASELINE);
    const Dimensions dim(gdk_pixbuf_get_width(picture.get()), gdk_pixbuf_get_height(picture.get()));
    std::lock_guard lock(row_lock_);
    row_.master.dim = dim;
    if (!has_editable()) backing_photo_row_.dim = dim;
  } catch (const Glib::Error&) {
    HLOG_WARNING("Dimensions for image %s could not be gotten.", to_string().c_str());
  }
}

void DirectPhoto::settle_undated_exposure_time() {
  auto metadata = get_metadata();
  // Metadata that is missing altogether counts as undated too.
  if (metadata && metadata->get_exposure_date_time()) return;
  const int64_t stamp = get_timestamp();
  // Compared first, so a photo that already has the file's time is not written again.
  if (get_exposure_time() != stamp) set_exposure_time(stamp);
}

void DirectPhoto::fixup_orientation_after_reimport(Orientation orientation) {
  // Current and original orientation end up equal, so the restored one does not look like an edit
  // against the master.
  set_orientation(orientation);
  std::lock_guard lock(row_lock_);
  row_.master.original_orientation = orientation;
  if (!has_editable()) backing_photo_row_.original_orientation = orientation;
}

void DirectPhoto::notify_altered(const Alteration::Ptr& alteration) {
  {
    // The lock must end before the base class notifies: a handler may ask for the preview, which
    // takes the same lock, and must not get the old picture.
    std::lock_guard lock(preview_lock_);
    preview_ = {};
  }
  Photo::notify_altered(alteration);
}

// The scale is ignored: the result is the file's first embedded preview at its own size, turned to
// the photo's current orientation, or null when there is none or it cannot be decoded.
PixbufPtr DirectPhoto::get_thumbnail(int) {
  auto metadata = get_metadata();
  if (!metadata || metadata->get_preview_count() == 0) return {};
  auto preview = metadata->get_preview(0);
  PixbufPtr pixbuf = preview ? preview->get_pixbuf() : PixbufPtr();
  if (!pixbuf) return {};
  return orientation_rotate_pixbuf(get_orientation(), pixbuf.get());
}

// Answers from the kept preview or the metadata's count, without decoding a picture.
bool DirectPhoto::has_quick_preview() {
  {
    std::lock_guard lock(preview_lock_);
    if (preview_) return true;
  }
  auto metadata = get_metadata();
  return metadata && metadata->get_preview_count() > 0;
}

PixbufPtr DirectPhoto::get_preview_pixbuf(const Scaling& scaling) {
  PixbufPtr preview;
  {
    std::lock_guard lock(preview_lock_);
    // Only the pointer is copied under the lock, so a slow build does not block others. Two
    // threads may each build a preview; the one stored last is kept.
    preview = preview_;
  }
  if (!preview) {
    preview = get_thumbnail(360);
    // Calls the base render directly, so making a preview does not report that the photo can
    // rotate again.
    if (!preview) preview = Photo::get_pixbuf(scaling);
    std::lock_guard lock(preview_lock_);
    preview_ = preview;
  }
  return scaling.perform_on_pixbuf(preview.get(), GDK_INTERP_BILINEAR, true);
}

PixbufPtr DirectPhoto::get_pixbuf(const Scaling& scaling) {
  PixbufPtr pixbuf = Photo::get_pixbuf(scaling);
  set_can_rotate(true);
  return pixbuf;
}

void DirectPhoto::rotate(Rotation rotation) {
  // Switched off before the rotation, so a render that the rotation sets off can only switch it on
  // afterwards.
  set_can_rotate(false);
  Photo::rotate(rotation);
}

void DirectPhoto::set_can_rotate(bool can_rotate) {
  // Renders run on the page's reader threads; the flag and its signal belong to the main loop.
  if (std::this_thread::get_id() != home_thread_) {
    struct Call {
      // Weak, so a queued call neither keeps the photo alive nor reaches one that has gone.
      std::weak_ptr<DataObject> photo;
      bool can_rotate;
    };
    auto* call = new Call{weak_from_this(), can_rotate};
    // Always queued: invoking at once would run here whenever the main loop is not running yet.
    GSource* source = g_idle_source_new();
    // Idle sources start at a lower priority, where pending redraws could delay the signal.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          auto* c = static_cast<Call*>(data);
          // Now on the home thread, so this second call goes straight to the flag and the signal.
          if (auto photo = std::dynamic_pointer_cast<DirectPhoto>(c->photo.lock())) photo->set_can_rotate(c->can_rotate);
          return G_SOURCE_REMOVE;
        },
        call, [](gpointer data) { delete static_cast<Call*>(data); });
    g_source_attach(source, home_context_);
    // The context holds its own reference. The Call is freed by the destroy function, also when
    // the source is removed without having run.
    g_source_unref(source);
    return;
  }
  can_rotate_ = can_rotate;
  can_rotate_changed_.emit(can_rotate);
}
