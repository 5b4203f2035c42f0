/*
 * Turns a photo's stored row into a working object and answers questions about it. The constructor
 * fetches the backing rows that the row names, creates readers for the master, the editable copy
 * and the current development, and settles which of them the photo shows. Getters copy fields out
 * under the row lock, while file access goes through get_master_reader and get_source_reader under
 * the readers lock. Both locks are recursive, and methods here rely on that when they call each
 * other with one held. The flag methods differ only in the function they pass to store_flags,
 * which does the writing and announcing.
 */
#include "photos/photo/photo.h"

#include <glibmm/fileutils.h>

#include <cinttypes>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "photos/formats/photo-file-adapter.h"
#include "photos/metadata/photo-metadata.h"
#include "photos/threads/one-shot-scheduler.h"

// Accepts -1 to 5; a Rating cast from some other integer fails here, which is how set_rating keeps
// such values out of the table.
bool rating_is_valid(Rating rating) {
  int r = static_cast<int>(rating);
  return r >= -1 && r <= 5;
}
bool rating_can_increase(Rating rating) { return static_cast<int>(rating) < 5; }
bool rating_can_decrease(Rating rating) { return static_cast<int>(rating) >= 0; }
// Stops at the top: 4 gives 5 and 5 gives 5 again, so callers need not ask rating_can_increase
// first.
Rating rating_increase(Rating rating) {
  int r = static_cast<int>(rating);
  return r <= 4 ? static_cast<Rating>(r + 1) : rating;
}
// Stops at -1, the lowest valid value: 0 gives -1, and -1 comes back unchanged.
Rating rating_decrease(Rating rating) {
  int r = static_cast<int>(rating);
  return r >= 0 ? static_cast<Rating>(r - 1) : rating;
}

namespace {

// A row without a path still gets a reader asked for, with an empty path in place of the missing
// one.
std::shared_ptr<PhotoFileReader> reader_for(const BackingPhotoRow& row) {
  return photo_file_format_create_reader(row.file_format, row.filepath.value_or(""));
}

}  // namespace

// Must run on the main loop's thread, because the thread and context noted here are later taken as
// the ones that own the database.
Photo::Photo(PhotoRow row)
    : PhotoSource(-1), row_(std::move(row)), home_thread_(std::this_thread::get_id()),
      home_context_(Halcyra::capture_context()) {
  // Title and comment are held in prepared form because set_title and set_comment compare their
  // prepared input with these fields to detect a change.
  row_.title = prep_title(row_.title);
  row_.comment = prep_comment(row_.comment);
  const std::string master_path = row_.master.filepath.value_or("");
  master_reader_ = reader_for(row_.master);

  // The name after the last slash: "/a/b.jpg" gives "b.jpg". A path without a slash, or one ending
  // in a slash, is kept whole so that the title does not come out empty.
  size_t slash = master_path.rfind('/');
  file_title_ = slash == std::string::npos || slash + 1 == master_path.size() ? master_path
                                                                               : master_path.substr(slash + 1);

  // editable_ and editable_reader_ are set together or not at all; is_master_baseline looks only
  // at the reader and has_editable only at the row, so the two must agree.
  if (row_.editable_id.is_valid()) {
    editable_ = fetch_backing_row(row_.editable_id);
    if (editable_) {
      editable_reader_ = reader_for(*editable_);
    } else {
      // The edits stay: they are the user's work, and without the copy they apply to the master.
      HLOG_WARNING("Editable backing row %lld of %s is missing; its edits are kept",
                   static_cast<long long>(row_.editable_id.id), master_path.c_str());
      // A failure to detach is ignored because loading can go on: editable_ is already empty, so
      // the photo falls back to its development or master either way.
      try {
        PhotoTable::get_instance()->detach_editable(row_);
      } catch (const Glib::Error&) {
      }
    }
  }

  // The map exists for every RAW master, even when it stays empty. Its presence therefore says
  // that the master is RAW, not that anything was developed.
  if (row_.master.file_format == PhotoFileFormat::RAW) {
    developments_.emplace();
    for (RawDeveloper developer : raw_developer_as_array()) {
      // development_ids is indexed by the numeric value of the developer, so the enum's values
      // must stay in step with the positions in that array.
      BackingPhotoID id = row_.development_ids[static_cast<size_t>(developer)];
      if (!id.is_valid()) continue;
      if (auto development = fetch_backing_row(id)) developments_->emplace(developer, *development);
    }
    // Only the current developer gets a reader. When its row could not be fetched,
    // developer_reader_ stays null and get_source_reader falls through to the master.
    auto current = developments_->find(row_.developer);
    if (current != developments_->end()) developer_reader_ = reader_for(current->second);
  }

  // Same precedence as get_source_reader: editable, then current development, then master. The two
  // must match, or the size and time reported would belong to another file than the one being
  // read.
  if (editable_reader_) {
    backing_photo_row_ = *editable_;
  } else if (developments_ && developments_->count(row_.developer)) {
    backing_photo_row_ = developments_->at(row_.developer);
  } else {
    backing_photo_row_ = row_.master;
  }
  // An atomic copy of the row's value, which lets get_exposure_time answer without taking the row
  // lock.
  exposure_time_ = row_.exposure_time;
}

// The watch and the prefetched picture go first, while the members they use still exist; the last
// line gives back the context reference held since construction.
Photo::~Photo() {
  halt_monitoring_editable();
  discard_prefetched(true);
  g_main_context_unref(home_context_);
}

// The result is empty for an invalid id, a failed read and an id without a row alike; only the
// failed read is logged, so callers cannot tell these cases apart.
std::optional<BackingPhotoRow> Photo::fetch_backing_row(BackingPhotoID id) const {
  if (!id.is_valid()) return std::nullopt;
  std::optional<BackingPhotoRow> row;
  try {
    row = BackingPhotoTable::get_instance()->fetch(id);
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Unable to fetch backing state for %s: %s", to_string().c_str(), error.what().c_str());
  }
  if (!row) {
    try {
      BackingPhotoTable::get_instance()->remove(id);
    } catch (const Glib::Error&) {
    }
  }
  return row;
}

std::string Photo::to_string() const {
  std::lock_guard lock(row_lock_);
  const std::string master = row_.master.filepath.value_or("");
  std::string source;
  if (!is_master_baseline()) {
    auto reader = get_source_reader();
    if (reader) source = " (" + reader->get_filepath() + ")";
  }
  return Halcyra::format("[%" PRId64 "] %s%s", row_.photo_id.id, master.c_str(), source.c_str());
}

// Id 26 gives "thumb000000000000001a". The padding gives ids of any size the same length.
std::string Photo::get_source_id() const {
  return Halcyra::format("%s%016" PRIx64, TYPENAME, static_cast<uint64_t>(get_instance_id()));
}

// The answer comes from the base class alone. The check before it only reports two distinct
// objects that carry the same valid photo id, since each would hold its own copy of the row.
bool Photo::equals(const DataSource& other) const {
  if (auto photo = dynamic_cast<const Photo*>(&other); photo && photo != this) {
    PhotoID id = get_photo_id();
    if (id.is_valid() && id == photo->get_photo_id())
      HLOG_CRITICAL("Two photo objects for one photo id: %s and %s", to_string().c_str(),
                    photo->to_string().c_str());
  }
  return DataSource::equals(other);
}

// Thumbnails follow the master's format, not that of the editable copy or development, as long as
// that format can be written.
PhotoFileFormat Photo::get_preferred_thumbnail_format() const {
  PhotoFileFormat format = get_master_file_format();
  return photo_file_format_can_write_image(format) ? format : photo_file_format_get_system_default_format();
}

PhotoID Photo::get_photo_id() const {
  std::lock_guard lock(row_lock_);
  return row_.photo_id;
}

std::string Photo::get_basename() const {
  std::lock_guard lock(row_lock_);
  return file_title_;
}

Glib::RefPtr<Gio::File> Photo::get_file() const {
  auto reader = get_source_reader();
  return reader ? Gio::File::create_for_path(reader->get_filepath()) : Glib::RefPtr<Gio::File>();
}

Glib::RefPtr<Gio::File> Photo::get_master_file() const {
  auto reader = get_master_reader();
  return reader ? Gio::File::create_for_path(reader->get_filepath()) : Glib::RefPtr<Gio::File>();
}

std::string Photo::get_master_file_key() const {
  auto reader = get_master_reader();
  if (!reader) return {};
  // The path as a file made for it would report it, without making one: collections index every
  // photo by it at start-up.
  gchar* path = g_canonicalize_filename(reader->get_filepath().c_str(), nullptr);
  // GLib hands over a newly allocated buffer, so it is copied before being freed.
  std::string key(path);
  g_free(path);
  return key;
}

uint64_t Photo::get_master_filesize() const {
  std::lock_guard lock(row_lock_);
  return static_cast<uint64_t>(row_.master.filesize);
}

// The size of the file the photo shows, which differs from get_master_filesize once there is an
// editable copy or a current development.
uint64_t Photo::get_filesize() const {
  std::lock_guard lock(row_lock_);
  return static_cast<uint64_t>(backing_photo_row_.filesize);
}

int64_t Photo::get_timestamp() const {
  std::lock_guard lock(row_lock_);
  return backing_photo_row_.timestamp;
}

// Lists the master, then the editable copy, then the developments in developer order; only the
// master carries a checksum. The row lock is let go before the developments lock is taken, because
// no order is laid down for holding those two together.
std::vector<BackingFileState> Photo::get_backing_files_state() const {
  std::vector<BackingFileState> states;
  {
    std::lock_guard lock(row_lock_);
    states.push_back(BackingFileState::from_photo_row(row_.master, row_.md5));
    if (editable_) states.push_back(BackingFileState::from_photo_row(*editable_, std::nullopt));
  }
  std::lock_guard lock(developments_lock_);
  if (developments_)
    for (const auto& [developer, row] : *developments_)
      states.push_back(BackingFileState::from_photo_row(row, std::nullopt));
  return states;
}

std::optional<std::string> Photo::get_title() const {
  std::lock_guard lock(row_lock_);
  return row_.title;
}

std::optional<std::string> Photo::get_comment() const {
  std::lock_guard lock(row_lock_);
  return row_.comment;
}

void Photo::set_title(const std::optional<std::string>& title) {
  auto prepared = prep_title(title);
  {
    std::lock_guard lock(row_lock_);
    // Comparing prepared text means that two inputs with the same prepared form cause no second
    // write. An unchanged title and a refused write both end here, without a notice.
    if (prepared == row_.title || !PhotoTable::get_instance()->set_title(row_.photo_id, prepared)) return;
    row_.title = prepared;
  }
  notify_altered(Alteration::create("metadata", "name"));
}

// Unlike set_title it reports the outcome: true for an unchanged comment, false only when the
// table refused the write.
bool Photo::set_comment(const std::optional<std::string>& comment) {
  auto prepared = prep_comment(comment);
  {
    std::lock_guard lock(row_lock_);
    if (prepared == row_.comment) return true;
    if (!PhotoTable::get_instance()->set_comment(row_.photo_id, prepared)) return false;
    row_.comment = prepared;
  }
  notify_altered(Alteration::create("metadata", "comment"));
  return true;
}

Rating Photo::get_rating() const {
  std::lock_guard lock(row_lock_);
  return row_.rating;
}

void Photo::set_rating(Rating rating) {
  {
    std::lock_guard lock(row_lock_);
    // An invalid rating is dropped silently, just like an unchanged one.
    if (rating == row_.rating || !rating_is_valid(rating)) return;
    if (!PhotoTable::get_instance()->set_rating(row_.photo_id, rating)) return;
    row_.rating = rating;
  }
  notify_altered(Alteration::create("metadata", "rating"));
}

// The row lock is held across reading and storing, so two threads raising the rating at once move
// it two steps, not one. set_rating takes the same lock again, which needs it to be recursive. At
// 5 the value does not change and nothing is written.
void Photo::increase_rating() {
  std::lock_guard lock(row_lock_);
  set_rating(rating_increase(row_.rating));
}

void Photo::decrease_rating() {
  std::lock_guard lock(row_lock_);
  set_rating(rating_decrease(row_.rating));
}

std::optional<std::string> Photo::get_master_md5() const {
  std::lock_guard lock(row_lock_);
  return row_.md5;
}

EventID Photo::get_event_id() const {
  std::lock_guard lock(row_lock_);
  return row_.event_id;
}

ImportID Photo::get_import_id() const {
  std::lock_guard lock(row_lock_);
  return row_.import_id;
}

// Writes even when the event is the same, and sends no notice itself.
bool Photo::set_event_id(EventID event_id) {
  std::lock_guard lock(row_lock_);
  if (!PhotoTable::get_instance()->set_event(row_.photo_id, event_id)) return false;
  row_.event_id = event_id;
  return true;
}

void Photo::set_exposure_time(int64_t time) {
  {
    std::lock_guard lock(row_lock_);
    if (!PhotoTable::get_instance()->set_exposure_time(row_.photo_id, time)) return;
    // Both copies change together under the lock: row_ mirrors the table, while get_exposure_time
    // reads only the atomic.
    row_.exposure_time = time;
    exposure_time_ = time;
  }
  notify_altered(Alteration::create("metadata", "exposure-time"));
}

void Photo::set_import_id(ImportID import_id) {
  {
    std::lock_guard lock(row_lock_);
    // This table call reports failure by raising, not by returning false. The return inside the
    // handler leaves row_ as it was and skips the notice.
    try {
      PhotoTable::get_instance()->set_import_id(row_.photo_id, import_id);
    } catch (const Glib::Error& error) {
      HLOG_WARNING("Unable to write import ID for %s: %s", to_string().c_str(), error.what().c_str());
      return;
    }
    row_.import_id = import_id;
  }
  notify_altered(Alteration::create("metadata", "import-id"));
}

// The assignment stands after the write inside the try block, so a raised error skips it and row_
// keeps the links the table still has. The failure is logged and not passed on.
void Photo::commit_backlinks(SourceCollection*, const std::optional<std::string>& backlinks) {
  std::lock_guard lock(row_lock_);
  try {
    PhotoTable::get_instance()->update_backlinks(row_.photo_id, backlinks);
    row_.backlinks = backlinks;
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Unable to update link state for %s: %s", to_string().c_str(), error.what().c_str());
  }
}

bool Photo::is_master_metadata_dirty() const {
  std::lock_guard lock(row_lock_);
  return row_.metadata_dirty;
}

void Photo::set_master_metadata_dirty(bool dirty) {
  {
    std::lock_guard lock(row_lock_);
    if (row_.metadata_dirty == dirty) return;
    // An error raised here leaves through the lock guard, so the lock is released, row_ keeps its
    // old value and no notice goes out.
    PhotoTable::get_instance()->set_metadata_dirty(row_.photo_id, dirty);
    row_.metadata_dirty = dirty;
  }
  notify_altered(Alteration::create("metadata", "master-dirty"));
}

bool Photo::is_enhanced() const {
  std::lock_guard lock(row_lock_);
  return row_.enhanced;
}

void Photo::set_enhanced(bool enhanced) {
  {
    std::lock_guard lock(row_lock_);
    if (row_.enhanced == enhanced || !PhotoTable::get_instance()->set_enhanced(row_.photo_id, enhanced)) return;
    row_.enhanced = enhanced;
  }
  notify_altered(Alteration::create("metadata", "enhanced"));
}

uint64_t Photo::get_flags() const {
  std::lock_guard lock(row_lock_);
  return row_.flags;
}

// True when at least one of the bits is set, not necessarily all: flags 8 tested with FLAG_TRASH |
// FLAG_OFFLINE (12) answers true.
bool Photo::is_flag_set(uint64_t bits) const { return (get_flags() & bits) != 0; }

// `compute` runs under the row lock on the current word, so changes to different bits from two
// threads do not overwrite each other. It should do no more than bit arithmetic, as the lock is
// held throughout.
uint64_t Photo::store_flags(const std::function<uint64_t(uint64_t)>& compute, bool force,
                           const Alteration::Ptr& alteration) {
  uint64_t flags;
  {
    std::lock_guard lock(row_lock_);
    flags = compute(row_.flags);
    // `force` skips this test, so replace_flags writes and announces even an identical word.
    if (!force && flags == row_.flags) return flags;
    if (!PhotoTable::get_instance()->replace_flags(row_.photo_id, flags)) return flags;
    row_.flags = flags;
  }
  auto announced = Alteration::create("metadata", "flags");
  // The caller's own alteration is combined with the flags notice, so that listeners get one
  // notification for the change.
  notify_altered(alteration ? announced->compress(*alteration) : announced);
  return flags;
}

uint64_t Photo::replace_flags(uint64_t flags, const Alteration::Ptr& alteration) {
  return store_flags([flags](uint64_t) { return flags; }, true, alteration);
}

uint64_t Photo::add_flags(uint64_t bits, const Alteration::Ptr& alteration) {
  return store_flags([bits](uint64_t old) { return old | bits; }, false, alteration);
}

uint64_t Photo::remove_flags(uint64_t bits, const Alteration::Ptr& alteration) {
  return store_flags([bits](uint64_t old) { return old & ~bits; }, false, alteration);
}

// Removal is applied last and wins for a bit named in both: from 4, adding 24 gives 28, and
// removing 8 leaves 20.
uint64_t Photo::add_remove_flags(uint64_t add, uint64_t remove, const Alteration::Ptr& alteration) {
  return store_flags([add, remove](uint64_t old) { return (old | add) & ~remove; }, false, alteration);
}

// Flips each given bit by itself: toggling 16 turns 20 into 4, and toggling it again restores 20.
uint64_t Photo::toggle_flags(uint64_t bits, const Alteration::Ptr& alteration) {
  return store_flags([bits](uint64_t old) { return old ^ bits; }, false, alteration);
}

// Either list may be null and is then skipped. Additions run before removals, so a photo in both
// lists ends without the bits common to both masks. The single transaction spares a commit for
// each photo.
void Photo::add_remove_many_flags(const std::vector<std::shared_ptr<Photo>>* add, uint64_t add_bits,
                                  const Alteration::Ptr& add_alteration,
                                  const std::vector<std::shared_ptr<Photo>>* remove, uint64_t remove_bits,
                                  const Alteration::Ptr& remove_alteration) {
  DatabaseTable::begin_transaction();
  if (add)
    for (const auto& photo : *add) photo->add_flags(add_bits, add_alteration);
  if (remove)
    for (const auto& photo : *remove) photo->remove_flags(remove_bits, remove_alteration);
  DatabaseTable::commit_transaction();
}

// Reads the file shown, not necessarily the master, and turns a read error into null;
// get_master_metadata lets the same error through to its caller.
std::shared_ptr<PhotoMetadata> Photo::get_metadata() {
  auto reader = get_source_reader();
  if (!reader) return nullptr;
  try {
    return reader->read_metadata();
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Unable to load metadata: %s", error.what().c_str());
    return nullptr;
  }
}

std::shared_ptr<PhotoMetadata> Photo::get_master_metadata() const { return get_master_reader()->read_metadata(); }

PhotoFileFormat Photo::get_master_file_format() const {
  std::lock_guard lock(row_lock_);
  return row_.master.file_format;
}

bool Photo::has_editable() const {
  std::lock_guard lock(row_lock_);
  return editable_.has_value();
}

std::optional<BackingPhotoRow> Photo::get_editable_photo_row() const {
  std::lock_guard lock(row_lock_);
  return editable_;
}

Glib::RefPtr<Gio::File> Photo::get_editable_file() const {
  std::lock_guard lock(row_lock_);
  // The row's path is optional, so it is checked as well as the row before being dereferenced.
  if (!editable_ || !editable_->filepath) return {};
  return Gio::File::create_for_path(*editable_->filepath);
}

std::optional<BackingPhotoRow> Photo::get_master_photo_row() const {
  std::lock_guard lock(row_lock_);
  return row_.master;
}

// Returns a copy, which stays consistent for the caller after the lock is released even if the
// photo changes file.
BackingPhotoRow Photo::get_baseline_photo_row() const {
  std::lock_guard lock(row_lock_);
  return backing_photo_row_;
}

// Asks the file system on each call, so the answer can change between calls and costs a disk
// lookup.
bool Photo::does_master_exist() const {
  auto reader = get_master_reader();
  return reader && Glib::file_test(reader->get_filepath(), Glib::FILE_TEST_EXISTS);
}

// True whenever there is no editable copy. A RAW photo showing its development also answers true,
// although get_source_reader then gives the development's reader.
bool Photo::is_master_baseline() const {
  std::lock_guard lock(readers_lock_);
  return editable_reader_ == nullptr;
}

std::shared_ptr<PhotoFileReader> Photo::get_master_reader() const {
  std::lock_guard lock(readers_lock_);
  return master_reader_;
}

// The shared pointer is copied under the lock, so a caller can go on reading through it after the
// photo has switched to another reader.
std::shared_ptr<PhotoFileReader> Photo::get_source_reader() const {
  std::lock_guard lock(readers_lock_);
  if (editable_reader_) return editable_reader_;
  if (developer_reader_) return developer_reader_;
  return master_reader_;
}

// Like the notifiers below, does nothing while signals_ is null, that is, until an accessor has
// first asked for a signal. An override has to call this version for listeners to hear of the
// change.
void Photo::notify_editable_replaced(const Glib::RefPtr<Gio::File>& old_file,
                                     const Glib::RefPtr<Gio::File>& new_file) {
  if (signals_) signals_->editable_replaced.emit(old_file, new_file);
}
void Photo::notify_raw_development_modified() { if (signals_) signals_->raw_development_modified.emit(); }
void Photo::notify_baseline_replaced() { if (signals_) signals_->baseline_replaced.emit(); }
void Photo::notify_master_reimported(const std::shared_ptr<PhotoMetadata>& metadata) {
  if (signals_) signals_->master_reimported.emit(metadata);
}
void Photo::notify_editable_reimported(const std::shared_ptr<PhotoMetadata>& metadata) {
  if (signals_) signals_->editable_reimported.emit(metadata);
}
// Emits this one signal only; the master, editable and baseline notices are separate calls, so
// whoever reimports a file must make each one that applies.
void Photo::notify_source_reimported(const std::shared_ptr<PhotoMetadata>& metadata) {
  if (signals_) signals_->source_reimported.emit(metadata);
}
void Photo::notify_baseline_reimported(const std::shared_ptr<PhotoMetadata>& metadata) {
  if (signals_) signals_->baseline_reimported.emit(metadata);
}
