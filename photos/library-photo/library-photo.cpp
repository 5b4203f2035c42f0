/*
 * Turns rows of the photo table into live photos of one shared collection and keeps their
 * thumbnails, rows, tags and reimport notices in step. init() has to run first: it makes the
 * collection, then sorts the loaded photos into members, trash and offline bin. Imported photos
 * are made here too, but import_create() leaves adding them to the collection to its caller. An
 * image change goes through notify_altered() to a delayed thumbnail redraw, while file and
 * reimport notices go on to the collection. Thumbnail and row errors are logged or reported, but
 * duplicate() lets its errors reach the caller.
 */
#include "photos/library-photo/library-photo.h"

#include <glib.h>

#include <algorithm>
#include <set>

#include "common/log.h"
#include "photos/core/detail/check.h"
#include "photos/db/database-error.h"
#include "photos/formats/raw-support.h"
#include "photos/library-photo/library-photo-source-collection.h"
#include "photos/media/event.h"
#include "photos/media/transaction-controller.h"
#include "photos/metadata/photo-metadata.h"
#include "photos/model/hierarchical-tag-index.h"
#include "photos/model/hierarchical-tag-utilities.h"
#include "photos/photo/thumbnail-cache.h"
#include "photos/tags/tag-source-collection.h"
#include "photos/tags/tag.h"
#include "photos/util/file-utilities.h"

namespace {

// Returned by reference so that init() can fill it and internal_reset() can empty it. It is null
// before the one and after the other, which is why many callers test global() first.
std::shared_ptr<LibraryPhotoSourceCollection>& global_photos() {
  static std::shared_ptr<LibraryPhotoSourceCollection> global;
  return global;
}

// Thumbnails are drawn again after an "image" change, at this idle priority, once per burst.
constexpr int THUMBNAIL_PRIORITY = 300;
// Rows read at a time at start-up: a few megabytes.
constexpr size_t LOAD_BATCH = 4096;

}  // namespace

LibraryPhoto::LibraryPhoto(PhotoRow row) : Photo(std::move(row)) {}

std::shared_ptr<LibraryPhoto> LibraryPhoto::create(PhotoRow row) {
  // Copied now because the row is moved into the photo two lines down and must not be read after
  // that.
  const uint64_t flags = row.flags;
  const std::optional<std::string> backlinks = row.backlinks;
  auto photo = std::shared_ptr<LibraryPhoto>(new LibraryPhoto(std::move(row)));
  // A held photo keeps the events and tags it had, to return to them.
  if ((flags & (FLAG_TRASH | FLAG_OFFLINE)) && global()) photo->rehydrate_backlinks(*global(), backlinks);
  // Runs once the photo exists, since it works through the photo's own setters.
  if (flags & (FLAG_LEGACY_REJECTED | FLAG_LEGACY_FAVOURITE)) photo->upgrade_rating_flags(flags);
  return photo;
}

LibraryPhoto::~LibraryPhoto() = default;

// Each old flag becomes a rating and is then taken off, so it can't override a later rating. If a
// row has both flags, the favourite is handled last and the photo ends with FIVE.
void LibraryPhoto::upgrade_rating_flags(uint64_t flags) {
  if (flags & FLAG_LEGACY_REJECTED) {
    set_rating(Rating::REJECTED);
    remove_flags(FLAG_LEGACY_REJECTED);
  }
  if (flags & FLAG_LEGACY_FAVOURITE) {
    set_rating(Rating::FIVE);
    remove_flags(FLAG_LEGACY_FAVOURITE);
  }
}

const std::shared_ptr<LibraryPhotoSourceCollection>& LibraryPhoto::global() { return global_photos(); }

// Drops only this reference: the collection lives on while someone else holds it, but global() is
// null from here on.
void LibraryPhoto::internal_reset() { global_photos().reset(); }

void LibraryPhoto::init(const LoadProgress& progress) {
  // Has to come before the rows are read: create() restores the backlinks of trashed and offline
  // photos only if the collection already exists.
  global_photos() = LibraryPhotoSourceCollection::create();
  DataObjectList members;
  MediaSourceList trashed, offline;
  size_t done = 0;
  try {
    // Each batch of rows becomes photos before the next is read, so the rows of a large library are
    // never all held beside its photos.
    PhotoTable::get_instance()->get_all(LOAD_BATCH, [&](std::vector<PhotoRow>& rows, size_t total) {
      // Room is made for the whole library at the first batch, so the list isn't moved again and
      // again as it grows.
      if (members.empty()) members.reserve(total);
      for (PhotoRow& row : rows) {
        // Read before the row is moved away. Trash is tested first below, so a photo with both
        // flags goes to the trash.
        const uint64_t flags = row.flags;
        auto photo = create(std::move(row));
        if (flags & FLAG_TRASH)
          trashed.push_back(photo);
        else if (flags & FLAG_OFFLINE)
          offline.push_back(photo);
        else
          members.push_back(std::move(photo));
        // Counts the photos finished before this one, so three rows report 0, 1 and 2 of 3. The
        // maximum keeps the total above the count even if more rows arrive than were announced:
        // with a total of 10, the eleventh reports 10 of 11.
        if (progress) progress(done, std::max(total, done + 1), true);
        ++done;
      }
    });
  } catch (const Glib::Error& error) {
    // A library loaded in part would look like photos lost.
    TransactionController::report_error(error);
    HLOG_FATAL("Unable to access the photo library: %s", error.what().c_str());
  }
  // The photos join in bulk only after the whole table has been read, so the collection is never
  // filled from a partly read batch.
  global()->add_many(members);
  global()->add_many_to_trash(trashed);
  global()->add_many_to_offline(offline);
}

// On any failure the photo is left null, because it is reset first. On success it has a row but is
// not yet in the collection; if the import breaks off later, import_failed() takes the row out
// again.
ImportResult LibraryPhoto::import_create(PhotoImportParams& params, std::shared_ptr<LibraryPhoto>& photo) {
  photo.reset();
  PhotoID id;
  try {
    id = PhotoTable::get_instance()->add(params.row);
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Unable to import %s: %s", params.row.master.filepath.value_or("").c_str(), error.what().c_str());
    return ImportResult::DATABASE_ERROR;
  }
  // The table can also refuse a row without raising an error, by giving back an invalid id.
  if (id.is_invalid()) return ImportResult::DATABASE_ERROR;
  photo = create(params.row);
  // Kept on the photo because tags are made later, for the whole imported batch at once.
  photo->import_keywords_ = params.keywords;
  photo->import_hierarchical_keywords_ = params.hierarchical_keywords;
  return ImportResult::SUCCESS;
}

// Undoes only the row added by import_create(); the files and the photo object are left alone. An
// error is reported, not passed on.
void LibraryPhoto::import_failed(LibraryPhoto& photo) {
  try {
    PhotoTable::get_instance()->remove(photo.get_photo_id());
  } catch (const Glib::Error& error) {
    TransactionController::report_error(error);
  }
}

PhotoID LibraryPhoto::get_nontrash_duplicate(const Glib::RefPtr<Gio::File>& file,
                                             const std::optional<std::string>& thumbnail_md5,
                                             const std::optional<std::string>& full_md5, PhotoFileFormat format) {
  // The first candidate with a live photo outside the trash wins. If ids 4 and 9 match and 4 is in
  // the trash, the result is 9; if none is left, the id is invalid.
  for (PhotoID id : photo_get_duplicate_ids(file, thumbnail_md5, full_md5, format)) {
    auto photo = global() ? global()->fetch(id) : nullptr;
    if (photo && !photo->is_trashed()) return id;
  }
  return PhotoID();
}

// Thumbnails.

void LibraryPhoto::notify_altered(const Alteration::Ptr& alteration) {
  if (!block_thumbnail_generation_ && alteration->has_subject("image")) {
    // Made on first need: most photos of a library are never altered in a session.
    if (!thumbnail_scheduler_) {
      // The photo owns the scheduler, so a strong pointer in the callback would form a cycle and
      // the photo would never be freed.
      std::weak_ptr<DataObject> weak = weak_from_this();
      thumbnail_scheduler_ = std::make_unique<OneShotScheduler>("LibraryPhoto", [weak] {
        if (auto self = weak.lock()) static_cast<LibraryPhoto&>(*self).generate_thumbnails();
      });
    }
    thumbnail_scheduler_->at_priority_idle(THUMBNAIL_PRIORITY);
  }
  // Listeners hear of the change now, while the old thumbnails are still cached;
  // notify_thumbnail_altered() follows once the redraw has run.
  Photo::notify_altered(alteration);
}

void LibraryPhoto::generate_thumbnails() {
  // Counts attempts, so a redraw that fails is included.
  ++generations_;
  try {
    ThumbnailCache::import_from_source(*this, true);
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Unable to generate thumbnails for %s: %s", to_string().c_str(), error.what().c_str());
  }
  // Sent after a failure too.
  notify_thumbnail_altered();
}

void LibraryPhoto::rotate(Rotation rotation) {
  // Photo::rotate() reports an image change, which would schedule a full redraw. The block stops
  // that, because the cached thumbnails are simply turned below.
  block_thumbnail_generation_ = true;
  Photo::rotate(rotation);
  block_thumbnail_generation_ = false;
  try {
    ThumbnailCache::rotate(*this, rotation);
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Unable to update thumbnails for %s: %s", to_string().c_str(), error.what().c_str());
  }
  // No redraw was scheduled, so this call has to tell listeners about the turned thumbnails.
  notify_thumbnail_altered();
}

PixbufPtr LibraryPhoto::get_thumbnail(int scale) { return ThumbnailCache::fetch(*this, scale); }

// Renders from the photo itself, whereas get_thumbnail() asks the cache.
PixbufPtr LibraryPhoto::create_thumbnail(int scale) {
  return get_pixbuf(thumbnail_cache_size_get_scaling(scale));
}

// Scales the cached 360 thumbnail instead of rendering the photo, so a larger preview shows no
// more detail than that.
PixbufPtr LibraryPhoto::get_preview_pixbuf(const Scaling& scaling) {
  PixbufPtr thumbnail = get_thumbnail(360);
  return scaling.perform_on_pixbuf(thumbnail.get(), GDK_INTERP_BILINEAR, true);
}

// Destruction.

bool LibraryPhoto::internal_delete_backing() {
  // The file is taken before the base class deletes, so that its absence can be checked
  // afterwards. Success needs both the base result and a master that is really gone.
  Glib::RefPtr<Gio::File> master = get_master_file();
  bool deleted = Photo::internal_delete_backing();
  return deleted && !master->query_exists();
}

// Each step catches its own error, so Photo::destroy() is reached even if thumbnails or row could
// not be removed. A row left behind would be loaded again by init().
void LibraryPhoto::destroy() {
  try {
    ThumbnailCache::remove(*this);
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Unable to remove thumbnails for %s: %s", to_string().c_str(), error.what().c_str());
  }
  try {
    PhotoTable::get_instance()->remove(get_photo_id());
  } catch (const Glib::Error& error) {
    TransactionController::report_error(error);
  }
  Photo::destroy();
}

// Duplication.

namespace {

// The file copied beside itself under the first free name; raises Glib::Error. Pending events run
// while it copies, so the window stays responsive.
Glib::RefPtr<Gio::File> duplicate_file(const Glib::RefPtr<Gio::File>& file) {
  bool collision = false;
  Glib::RefPtr<Gio::File> copy = generate_unique_file(file->get_parent(), file->get_basename(), collision);
  if (!copy)
    throw Glib::Error(G_IO_ERROR, G_IO_ERROR_EXISTS, "No free name for a copy of " + file->get_parse_name());
  // Handlers of other events can run inside this call, so state read before the copy may have
  // changed after it.
  file->copy(copy, [](goffset, goffset) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }, Gio::FILE_COPY_OVERWRITE);
  return copy;
}

}  // namespace

// An invalid id means the new photo has no such backing: there was no row or path, the file is
// gone, or the copy could not be read as a photo.
BackingPhotoID LibraryPhoto::duplicate_backing_photo(const std::optional<BackingPhotoRow>& backing) {
  if (!backing || !backing->filepath || !Gio::File::create_for_path(*backing->filepath)->query_exists())
    return BackingPhotoID();
  Glib::RefPtr<Gio::File> copy = duplicate_file(Gio::File::create_for_path(*backing->filepath));
  auto [row, detected] = photo_query_backing_photo_row(*this, copy, PhotoFileSnifferOptions::NO_MD5);
  if (!row) return BackingPhotoID();
  BackingPhotoTable::get_instance()->add(*row);
  return row->id;
}

std::shared_ptr<LibraryPhoto> LibraryPhoto::duplicate() {
  Glib::RefPtr<Gio::File> master = duplicate_file(get_master_file());
  const BackingPhotoID editable = duplicate_backing_photo(get_editable_photo_row());
  // Indexed by the developer's value, so the values must stay within 0 to 2. The slots are passed
  // on in that order, and one without a development holds an invalid id.
  BackingPhotoID developments[3];
  for (RawDeveloper developer : raw_developer_as_array())
    developments[static_cast<int>(developer)] = duplicate_backing_photo(get_raw_development_photo_row(developer));
  const PhotoID id = PhotoTable::get_instance()->duplicate(get_photo_id(), master->get_path(), editable,
                                                           developments[0], developments[1], developments[2]);
  std::optional<PhotoRow> row = id.is_valid() ? PhotoTable::get_instance()->get_row(id) : std::nullopt;
  // The files are copied by now; without a row there is no photo to make of them.
  if (!row)
    throw Glib::Error(DatabaseError::domain().quark(), DatabaseError::LIMIT,
                      "Unable to record a copy of " + to_string());
  auto copy = create(std::move(*row));
  // Copies the cached thumbnails before the photo is added, so they are in place when the
  // collection's listeners hear of it.
  ThumbnailCache::duplicate(*this, *copy);
  global()->add(copy);
  if (auto event = get_event()) event->attach(copy);
  if (Tag::global())
    if (auto tags = Tag::global()->fetch_for_source(*this))
      for (const auto& tag : *tags) tag->attach(copy);
  return copy;
}

// Reimport notices reach the collection's listeners.

// The collection's file and size tables follow every member; it is told first, as its connection
// was the first one made.
void LibraryPhoto::notify_editable_replaced(const Glib::RefPtr<Gio::File>& old_file,
                                            const Glib::RefPtr<Gio::File>& new_file) {
  // The cast gives null if the photo's membership is not a library collection; then only the base
  // notice is sent.
  if (auto* library = dynamic_cast<LibraryPhotoSourceCollection*>(get_membership()))
    library->on_editable_replaced(std::static_pointer_cast<LibraryPhoto>(shared_from_this()), old_file, new_file);
  Photo::notify_editable_replaced(old_file, new_file);
}

void LibraryPhoto::notify_raw_development_modified() {
  if (auto* library = dynamic_cast<LibraryPhotoSourceCollection*>(get_membership()))
    library->on_raw_development_modified(std::static_pointer_cast<LibraryPhoto>(shared_from_this()));
  Photo::notify_raw_development_modified();
}

// Here the base class goes first and the collection second. The notice goes to global() rather
// than to the membership, so it is passed on for photos that are not members too. The three
// methods below work the same way.
void LibraryPhoto::notify_master_reimported(const std::shared_ptr<PhotoMetadata>& metadata) {
  Photo::notify_master_reimported(metadata);
  if (global()) global()->notify_master_reimported(*this, metadata);
}

void LibraryPhoto::notify_editable_reimported(const std::shared_ptr<PhotoMetadata>& metadata) {
  Photo::notify_editable_reimported(metadata);
  if (global()) global()->notify_editable_reimported(*this, metadata);
}

void LibraryPhoto::notify_source_reimported(const std::shared_ptr<PhotoMetadata>& metadata) {
  Photo::notify_source_reimported(metadata);
  if (global()) global()->notify_source_reimported(*this, metadata);
}

void LibraryPhoto::notify_baseline_reimported(const std::shared_ptr<PhotoMetadata>& metadata) {
  Photo::notify_baseline_reimported(metadata);
  if (global()) global()->notify_baseline_reimported(*this, metadata);
}

// Metadata and tags.

void LibraryPhoto::set_user_metadata_for_export(PhotoMetadata& metadata) {
  auto tags = Tag::global() ? Tag::global()->fetch_for_source(*this) : std::nullopt;
  if (!tags) {
    // A photo without a tag list passes no value at all rather than an empty list. The rating is
    // written in either case, even if unrated.
    metadata.set_keywords(std::nullopt, PhotoMetadataSetOption::ALL_DOMAINS);
  } else {
    std::vector<std::string> names;
    for (const auto& tag : *tags) names.push_back(tag->get_name());
    metadata.set_keywords(names, PhotoMetadataSetOption::ALL_DOMAINS);
  }
  metadata.set_rating(get_rating());
}

// Tells whether rating or tags differ from what the source file holds. Without file metadata, any
// tag or rating counts as a difference.
bool LibraryPhoto::has_user_generated_metadata() const {
  auto tags = Tag::global() ? Tag::global()->fetch_for_source(*this) : std::nullopt;
  // The source file's metadata; reading it is not a change of the photo.
  std::shared_ptr<PhotoMetadata> metadata = const_cast<LibraryPhoto*>(this)->get_metadata();
  if (!metadata) return (tags && !tags->empty()) || get_rating() != Rating::UNRATED;
  if (get_rating() != metadata->get_rating()) return true;
  std::vector<std::string> keywords = metadata->get_keywords();
  const size_t tag_count = tags ? tags->size() : 0;
  // Counts are compared before names, so equal counts make a one-way check enough in most cases:
  // tags A, B against keywords A, C differ because B is missing. A keyword listed twice counts
  // twice.
  if (tag_count != keywords.size()) return true;
  if (!tags || keywords.empty()) return false;
  std::set<std::string> keyword_set(keywords.begin(), keywords.end());
  for (const auto& tag : *tags) {
    // The same accented letter can be stored as one code point or as two, which differ byte for
    // byte. A name that is not valid UTF-8 gives null and counts as missing.
    gchar* normalized = g_utf8_normalize(tag->get_name().c_str(), -1, G_NORMALIZE_DEFAULT);
    const bool missing = !normalized || !keyword_set.count(normalized);
    g_free(normalized);
    if (missing) return true;
  }
  return false;
}

// Only attaches tags; those the photo already has stay, even if the file no longer lists them.
// Does nothing until the tag collection exists.
void LibraryPhoto::apply_user_metadata_for_reimport(PhotoMetadata& metadata) {
  auto tags = Tag::global();
  if (!tags) return;
  auto self = std::static_pointer_cast<LibraryPhoto>(shared_from_this());
  std::optional<HierarchicalTagIndex> index;
  if (metadata.has_hierarchical_keywords())
    index = HierarchicalTagUtilities::process_hierarchical_import_keywords(metadata.get_hierarchical_keywords());
  for (const auto& keyword : metadata.get_keywords()) {
    // Left to the loop over the index's paths below; otherwise the keyword would be handled as a
    // flat tag as well.
    if (index && index->is_tag_in_index(keyword)) continue;
    const std::string safe = HierarchicalTagUtilities::make_flat_tag_safe(keyword);
    const std::string path = HierarchicalTagUtilities::flat_to_hierarchical(safe);
    // An existing tag is preferred, first under the flat name, then under its path form; only if
    // neither exists is the keyword itself used. Names that prep_tag_name() turns down are
    // skipped.
    const std::string name = tags->exists(safe, false) ? safe : tags->exists(path, false) ? path : keyword;
    if (auto prepared = Tag::prep_tag_name(name))
      if (auto tag = Tag::for_path(*prepared)) tag->attach(self);
  }
  if (index)
    for (const auto& path : index->get_all_paths())
      if (auto prepared = Tag::prep_tag_name(path))
        if (auto tag = Tag::for_path(*prepared)) tag->attach(self);
}
