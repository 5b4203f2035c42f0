/*
 * Keeps one video's table row in memory and in step with the database. The setters for title,
 * comment, rating, file time, path and flags share one path: compare under lock_, write the table
 * through try_write, change row_ only if that worked, then announce once the lock is released.
 * Checking whether a video can be read is split in two: check_is_interpretable gathers a result,
 * and foreground_finish stores the state, replaces the thumbnails and announces them. Import adds
 * the table row first and builds the object from the id it gets back.
 */
#include "photos/video/video.h"

#include <giomm/error.h>
#include <glibmm/miscutils.h>

#include <cinttypes>

#include "common/log.h"
#include "common/printf.h"
#include "photos/db/database-error.h"
#include "photos/media/transaction-controller.h"
#include "photos/photo/photo.h"
#include "photos/photo/thumbnail-cache.h"
#include "photos/video/video-source-collection.h"

// The local subclass gives make_shared a public constructor, since Video's own is protected. A
// trashed or offline video gets its backlinks back from the row once a shared_ptr owns it. With
// flags 5 (trash and flagged), 5 & 3 is 1 and the backlinks are restored; with flags 4 (flagged
// only) the result is 0 and the step is skipped, as it is while no global collection exists.
std::shared_ptr<Video> Video::create(VideoRow row) {
  struct Made : Video {
    explicit Made(VideoRow row) : Video(std::move(row)) {}
  };
  auto video = std::make_shared<Made>(std::move(row));
  uint64_t flags = video->get_flags();
  if (flags & (FLAG_TRASH | FLAG_OFFLINE)) {
    if (auto global = VideoSourceCollection::global()) {
      std::optional<std::string> backlinks;
      {
        // The backlinks are copied out so that rehydrate_backlinks runs without this lock held.
        std::lock_guard lock(video->lock_);
        backlinks = video->row_.backlinks;
      }
      video->rehydrate_backlinks(*global, backlinks);
    }
  }
  return video;
}

// The title is prepared on loading too, so set_title later compares two prepared values and an
// equal title causes no write.
Video::Video(VideoRow row) : row_(std::move(row)) { row_.title = prep_title(row_.title); }

void Video::report_write_error(const Glib::Error& error) {
  if (DatabaseError::domain().matches(error))
    TransactionController::report_error(error);
  else
    HLOG_CRITICAL("%s", error.what().c_str());
}

// Fetching the table instance is inside the try as well, so its Glib::Error is reported the same
// way. Callers must leave row_ alone when this returns false, or memory would run ahead of the
// table.
bool Video::try_write(const std::function<void(VideoTable&)>& write) {
  try {
    write(*VideoTable::get_instance());
    return true;
  } catch (const Glib::Error& error) {
    report_write_error(error);
    return false;
  }
}

std::string Video::to_string() const {
  std::lock_guard lock(lock_);
  return Halcyra::format("[%" PRId64 "] %s", row_.video_id.id, row_.filepath.c_str());
}

VideoID Video::get_video_id() const { return read(&VideoRow::video_id); }

std::string Video::get_filename() const { return read(&VideoRow::filepath); }

// Both sides are read under one lock, so a width is never paired with the height of another state
// of the row.
Dimensions Video::get_frame_dimensions() const {
  std::lock_guard lock(lock_);
  return Dimensions(row_.width, row_.height);
}

Dimensions Video::get_dimensions(unsigned) const { return get_frame_dimensions(); }

double Video::get_clip_duration() const { return read(&VideoRow::clip_duration); }

bool Video::get_is_interpretable() const { return read(&VideoRow::is_interpretable); }

uint64_t Video::get_flags() const { return read(&VideoRow::flags); }

Glib::RefPtr<Gio::File> Video::get_file() const { return Gio::File::create_for_path(get_filename()); }

uint64_t Video::get_master_filesize() const {
  std::lock_guard lock(lock_);
  return uint64_t(row_.filesize);
}

int64_t Video::get_timestamp() const { return read(&VideoRow::timestamp); }

// One lock covers all four fields, so path, size, time and checksum describe the same moment. A
// video has exactly one backing file.
std::vector<BackingFileState> Video::get_backing_files_state() const {
  std::lock_guard lock(lock_);
  return {BackingFileState(row_.filepath, row_.filesize, row_.timestamp, row_.md5)};
}

std::optional<std::string> Video::get_title() const { return read(&VideoRow::title); }

std::optional<std::string> Video::get_comment() const { return read(&VideoRow::comment); }

Rating Video::get_rating() const { return read(&VideoRow::rating); }

std::optional<std::string> Video::get_master_md5() const { return read(&VideoRow::md5); }

EventID Video::get_event_id() const { return read(&VideoRow::event_id); }

int64_t Video::get_exposure_time() const { return read(&VideoRow::exposure_time); }

ImportID Video::get_import_id() const {
  std::lock_guard lock(lock_);
  return ImportID(row_.import_id);
}

// The prepared title is compared, not the raw one, so input that differs only in what prep_title
// evens out changes nothing. The inner block ends the lock before the announcement; listeners then
// run without it.
void Video::set_title(const std::optional<std::string>& title) {
  auto prepared = prep_title(title);
  {
    std::lock_guard lock(lock_);
    if (prepared == row_.title || !try_write([&](VideoTable& t) { t.set_title(row_.video_id, prepared); }))
      return;
    row_.title = prepared;
  }
  notify_altered(Alteration::create("metadata", "name"));
}

// An unchanged comment counts as success, without a write or an announcement.
bool Video::set_comment(const std::optional<std::string>& comment) {
  auto prepared = prep_comment(comment);
  {
    std::lock_guard lock(lock_);
    if (prepared == row_.comment) return true;
    if (!try_write([&](VideoTable& t) { t.set_comment(row_.video_id, prepared); })) return false;
    row_.comment = prepared;
  }
  notify_altered(Alteration::create("metadata", "comment"));
  return true;
}

void Video::set_rating(Rating rating) {
  {
    std::lock_guard lock(lock_);
    // The order of the tests matters: the table is written only for a rating that is both new and
    // valid. An invalid rating is dropped without a report.
    if (rating == row_.rating || !rating_is_valid(rating) ||
        !try_write([&](VideoTable& t) { t.set_rating(row_.video_id, rating); }))
      return;
    row_.rating = rating;
  }
  notify_altered(Alteration::create("metadata", "rating"));
}

// Announced after the lock is let go, like every change.
void Video::increase_rating() { set_rating(rating_increase(get_rating())); }
// Reading and setting take the lock separately, so the step is correct only while changes come
// from a single thread.
void Video::decrease_rating() { set_rating(rating_decrease(get_rating())); }

// Whole seconds are stored, the unit that row_.timestamp is compared in. The info must have been
// queried with the modification time, because GLib returns 0 for an absent attribute and that 0
// would be stored.
void Video::set_master_timestamp(const Glib::RefPtr<Gio::FileInfo>& info) {
  const int64_t seconds = int64_t(info->get_attribute_uint64(G_FILE_ATTRIBUTE_TIME_MODIFIED));
  {
    std::lock_guard lock(lock_);
    if (seconds == row_.timestamp ||
        !try_write([&](VideoTable& t) { t.set_timestamp(row_.video_id, seconds); }))
      return;
    row_.timestamp = seconds;
  }
  notify_altered(Alteration::create("metadata", "master-timestamp"));
}

// There is no comparison with the old time, so every call writes the table and announces a change,
// even for an equal value.
void Video::set_exposure_time(int64_t time) {
  {
    std::lock_guard lock(lock_);
    try {
      VideoTable::get_instance()->set_exposure_time(row_.video_id, time);
    } catch (const Glib::Error& error) {
      HLOG_DEBUG("Warning - %s", error.what().c_str());
    }
    row_.exposure_time = time;
  }
  notify_altered(Alteration::create("metadata", "exposure-time"));
}

// No announcement is made here, and a Glib::Error from the table passes on to the caller instead
// of being reported. The row follows the table only when the table says the event was stored.
bool Video::set_event_id(EventID event_id) {
  std::lock_guard lock(lock_);
  bool stored = VideoTable::get_instance()->set_event(row_.video_id, event_id);
  if (stored) row_.event_id = event_id;
  return stored;
}

// The old path is saved before the row changes because notify_master_replaced needs both files. An
// equal path returns early, so neither notice is sent. The second notice names the metadata too,
// since a new path can change the name shown.
void Video::set_master_file(const Glib::RefPtr<Gio::File>& file) {
  const std::string new_path = file->get_path();
  std::string old_path;
  {
    std::lock_guard lock(lock_);
    if (new_path == row_.filepath) return;
    old_path = row_.filepath;
    if (!try_write([&](VideoTable& t) { t.set_filepath(row_.video_id, new_path); })) return;
    row_.filepath = new_path;
  }
  notify_master_replaced(Gio::File::create_for_path(old_path), file);
  notify_altered(Alteration::from_list("backing:master,metadata:name"));
}

// A failure is only logged and leaves the backlinks in memory as they were. The collection
// argument is not used.
void Video::commit_backlinks(SourceCollection*, const std::optional<std::string>& backlinks) {
  try {
    VideoTable::get_instance()->update_backlinks(get_video_id(), backlinks);
    std::lock_guard lock(lock_);
    row_.backlinks = backlinks;
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Unable to update link state for %s: %s", to_string().c_str(), error.what().c_str());
  }
}

// Shared by add_flags and remove_flags, which differ only in the compute function. Adding
// FLAG_TRASH (1) to flags 4 gives 5, which is written and announced; adding it again gives 5 once
// more and returns before the write. When the write fails the caller gets the old flags, so the
// return value always matches row_.
uint64_t Video::store_flags(uint64_t (*compute)(uint64_t, uint64_t), uint64_t bits,
                            const Alteration::Ptr& alteration) {
  uint64_t result;
  {
    std::lock_guard lock(lock_);
    result = compute(row_.flags, bits);
    if (result == row_.flags) return result;
    if (!try_write([&](VideoTable& t) { t.set_flags(row_.video_id, result); })) return row_.flags;
    row_.flags = result;
  }
  notify_flags_altered(alteration);
  return result;
}

uint64_t Video::add_flags(uint64_t flags, const Alteration::Ptr& alteration) {
  return store_flags(&internal_add_flags, flags, alteration);
}

uint64_t Video::remove_flags(uint64_t flags, const Alteration::Ptr& alteration) {
  return store_flags(&internal_remove_flags, flags, alteration);
}

bool Video::is_flag_set(uint64_t flag) const {
  std::lock_guard lock(lock_);
  return internal_is_flag_set(row_.flags, flag);
}

// The caller's alteration is merged with the general flags one, so listeners get a single notice.
void Video::notify_flags_altered(const Alteration::Ptr& alteration) {
  auto flags = Alteration::create("metadata", "flags");
  notify_altered(alteration ? flags->compress(*alteration) : flags);
}

// The offline flag goes first, whatever the check finds. The check reads the file and is finished
// at once on the calling thread, so this has to run where foreground_finish may run, on the main
// loop.
void Video::mark_online() {
  remove_flags(FLAG_OFFLINE);
  if (!get_is_interpretable() && VideoSourceCollection::has_interpreter_state_changed())
    if (auto results = check_is_interpretable()) results->foreground_finish();
}

PixbufPtr Video::get_thumbnail(int scale) { return ThumbnailCache::fetch(*this, scale); }

PixbufPtr Video::create_thumbnail(int) {
  VideoReader reader(get_file());
  PixbufPtr frame = reader.read_preview_frame();
  PixbufPtr badge = VideoReader::get_noninterpretable_badge();
  // The reader can return the shared badge in place of a frame, hence the comparison of pointers
  // and not just the test for null.
  if (frame && frame.get() != badge.get()) return frame;
  // The shared badge is never handed out: whoever takes a thumbnail may draw on it.
  return badge ? PixbufPtr::adopt(gdk_pixbuf_copy(badge.get())) : PixbufPtr();
}

PhotoFileFormat Video::get_preferred_thumbnail_format() const {
  return photo_file_format_get_system_default_format();
}

// Scales the cached big thumbnail and does not decode the video again. The result is null when
// there is no thumbnail.
PixbufPtr Video::get_preview_pixbuf(const Scaling& scaling) {
  PixbufPtr pixbuf = get_thumbnail(static_cast<int>(ThumbnailCacheSize::BIG));
  return pixbuf ? scaling.perform_on_pixbuf(pixbuf.get(), GDK_INTERP_NEAREST, true) : PixbufPtr();
}

std::shared_ptr<VideoMetadata> Video::read_metadata() const {
  return VideoReader(get_file()).read_metadata();
}

// Three outcomes are possible. An unreadable video is to be marked so only if it counted as
// interpretable before; a readable one that was already interpretable needs no change; a readable
// one that was not gets the new state and its preview frame as thumbnail. The flag itself stays
// untouched until foreground_finish.
std::shared_ptr<VideoInterpretableResults> Video::check_is_interpretable() {
  auto results =
      std::make_shared<VideoInterpretableResults>(std::static_pointer_cast<Video>(shared_from_this()));
  VideoReader reader(get_file());
  double duration;
  try {
    duration = reader.read_clip_duration();
  } catch (const Glib::Error&) {
    // For a video already marked not interpretable this is false, so foreground_finish has nothing
    // to store.
    results->update_interpretable = get_is_interpretable();
    results->is_interpretable = false;
    return results;
  }
  PixbufPtr frame = reader.read_preview_frame();
  if (get_is_interpretable()) {
    results->update_interpretable = false;
    results->is_interpretable = true;
    return results;
  }
  HLOG_DEBUG("video %s has become interpretable", get_file()->get_basename().c_str());
  {
    std::lock_guard lock(lock_);
    row_.clip_duration = duration;
  }
  results->update_interpretable = true;
  results->is_interpretable = true;
  results->new_thumbnail = frame;
  return results;
}

void Video::set_is_interpretable(bool is_interpretable) {
  VideoID id;
  {
    std::lock_guard lock(lock_);
    if (row_.is_interpretable == is_interpretable) return;
    row_.is_interpretable = is_interpretable;
    // The id is copied under the lock because the table write below runs after it is released.
    id = row_.video_id;
  }
  try_write([&](VideoTable& t) { t.update_is_interpretable(id, is_interpretable); });
}

// The state is stored before the thumbnails, so it stays even if replacing them fails. In that
// case no thumbnail change is announced. Without a new thumbnail the existing ones are kept.
void VideoInterpretableResults::foreground_finish() {
  if (update_interpretable) video->set_is_interpretable(is_interpretable);
  if (!new_thumbnail) return;
  try {
    ThumbnailCache::replace(*video, static_cast<int>(ThumbnailCacheSize::BIG), new_thumbnail.get());
    ThumbnailCache::replace(*video, static_cast<int>(ThumbnailCacheSize::MEDIUM), new_thumbnail.get());
  } catch (const Glib::Error& error) {
    HLOG_MESSAGE("Unable to update video thumbnails for %s: %s", video->to_string().c_str(),
                 error.what().c_str());
    return;
  }
  video->notify_thumbnail_altered();
}

// Both deletions run before their results are joined; a direct && between the calls would skip the
// base class's part whenever the file could not be deleted.
bool Video::internal_delete_backing() {
  bool deleted = delete_original_file();
  bool base = DataSource::internal_delete_backing();
  return deleted && base;
}

// A thumbnail failure does not keep the row from being removed. The base class comes last, after
// the steps that still need the video's id.
void Video::destroy() {
  try {
    ThumbnailCache::remove(*this);
  } catch (const Glib::Error& error) {
    HLOG_CRITICAL("%s", error.what().c_str());
  }
  try {
    VideoTable::get_instance()->remove(get_video_id());
  } catch (const Glib::Error& error) {
    if (DatabaseError::domain().matches(error))
      HLOG_FATAL("failed to remove video %s from video table", to_string().c_str());
    HLOG_CRITICAL("%s", error.what().c_str());
  }
  DataSource::destroy();
}

// Without a file the path stays empty and the table is asked about the checksum alone.
bool Video::is_duplicate(const Glib::RefPtr<Gio::File>& file, const std::optional<std::string>& full_md5) {
  std::optional<std::string> path;
  if (file) path = file->get_path();
  return VideoTable::get_instance()->has_duplicate(path, full_md5);
}

// A database error and an invalid id both become DATABASE_ERROR, while any other error is thrown
// on. The id goes into params.row before create copies that row, so the new object knows its own
// id.
std::pair<ImportResult, std::shared_ptr<Video>> Video::import_create(VideoImportParams& params) {
  VideoID id;
  try {
    id = VideoTable::get_instance()->add(params.row);
  } catch (const Glib::Error& error) {
    if (!DatabaseError::domain().matches(error)) throw;
    return {ImportResult::DATABASE_ERROR, nullptr};
  }
  if (id.is_invalid()) return {ImportResult::DATABASE_ERROR, nullptr};
  params.row.video_id = id;
  return {ImportResult::SUCCESS, create(params.row)};
}

// Undoes only the table row added by import_create; the file and the thumbnails are not touched.
void Video::import_failed(const std::shared_ptr<Video>& video) {
  try_write([&](VideoTable& t) { t.remove(video->get_video_id()); });
}

void Video::export_to(const Glib::RefPtr<Gio::File>& destination) const {
  get_file()->copy(destination, Gio::FILE_COPY_OVERWRITE | Gio::FILE_COPY_TARGET_DEFAULT_PERMS);
}
