/*
 * Keeps a collection of media with indexes by master file, import roll and flag, and moves trashed
 * or offline items into two holding tanks. Additions and removals reach notify_contents_altered,
 * which updates the indexes before handing the change to the base class. Metadata alterations
 * reach notify_items_altered, which sends members to a tank or refreshes the flagged set.
 * remove_from_app destroys media wherever they are held and records tombstones when their files
 * are to stay on disk. A changed master file must be reported through on_master_replaced, since
 * removal looks an item up by its current key.
 */
#include "photos/media/media-source-collection.h"

#include "common/log.h"
#include "photos/core/aggregate-progress-monitor.h"
#include "photos/core/detail/reserve.h"
#include "photos/db/database-error.h"
#include "photos/db/tombstone-table.h"
#include "photos/media/media-interfaces.h"
#include "photos/util/string-utilities.h"
#include "photos/core/detail/cast.h"

namespace {
// The cast is unchecked; it depends on every member passing holds_type_of_source.
std::shared_ptr<MediaSource> as_media(const std::shared_ptr<DataObject>& object) {
  return std::static_pointer_cast<MediaSource>(object);
}

// Lookups by file find an item only if this gives the same text as the get_master_file_key under
// which the item was stored.
std::string file_key(const Glib::RefPtr<Gio::File>& file) { return MediaSource::file_key(file); }

// Ends the program when an index disagrees with the contents it mirrors; carrying on would let
// lookups return media that has already left.
[[noreturn]] void index_broken(const char* where, const char* what) {
  HLOG_FATAL("%s: assertion failed: (%s)", where, what);
}

// Every file behind each source, recorded as a tombstone, in one transaction. The tables cannot roll
// back a nested transaction, so a failed row ends it with the rows before it; the error that follows is
// fatal for the program anyway.
MediaSourceCollection::Entomber& entomber() {
  static MediaSourceCollection::Entomber installed;
  return installed;
}

void entomb(const std::vector<BackingFileState>& files, TombstoneReason reason) {
  DatabaseTable::begin_transaction();
  try {
    // An installed entomber takes the place of the tombstone table, but still runs inside the
    // transaction opened above.
    if (entomber()) {
      entomber()(files, reason);
    } else {
      auto table = TombstoneTable::get_instance();
      for (const auto& state : files) table->add(state.filepath, state.filesize, state.md5, reason);
    }
  } catch (...) {
    DatabaseTable::commit_transaction();
    throw;
  }
  DatabaseTable::commit_transaction();
}
}  // namespace

// ---- MediaSourceHoldingTank

std::shared_ptr<MediaSourceHoldingTank> MediaSourceHoldingTank::create(MediaSourceCollection& sources,
                                                                       KeepCheck check_to_keep,
                                                                       SourceKeyFunction key_function) {
  return std::shared_ptr<MediaSourceHoldingTank>(
      new MediaSourceHoldingTank(sources, std::move(check_to_keep), std::move(key_function)));
}

MediaSourceHoldingTank::MediaSourceHoldingTank(MediaSourceCollection& sources, KeepCheck check_to_keep,
                                               SourceKeyFunction key_function)
    : DatabaseSourceHoldingTank(sources, std::move(check_to_keep), std::move(key_function)) {}

MediaSourceHoldingTank::~MediaSourceHoldingTank() {
  // The handlers capture this tank, and a medium can outlive it, so each connection is cut before
  // the tank goes away.
  for (auto& [media, connection] : master_replaced_) connection.disconnect();
}

std::shared_ptr<MediaSource> MediaSourceHoldingTank::fetch_by_master_file(
    const Glib::RefPtr<Gio::File>& file) const {
  auto it = files_to_media_.find(file_key(file));
  return it != files_to_media_.end() ? it->second : nullptr;
}

// Only the file key is indexed, so this walks the whole tank. With several items of the same
// checksum the first one met is returned.
std::shared_ptr<MediaSource> MediaSourceHoldingTank::fetch_by_md5(const std::string& md5) const {
  for (const auto& [key, media] : files_to_media_)
    if (media->get_master_md5() == md5) return media;
  return nullptr;
}

void MediaSourceHoldingTank::notify_contents_altered(const DataSourceList* added,
                                                     const DataSourceList* removed) {
  if (added) {
    for (const auto& source : *added) {
      auto media = std::static_pointer_cast<MediaSource>(source);
      files_to_media_[media->get_master_file_key()] = media;
      // Keeps the file index right while the item sits in the tank. Without it, a replaced master
      // would leave the item under its old key, and its later removal would end the program in
      // index_broken.
      master_replaced_[media.get()] = media->signal_master_replaced().connect(
          [this](const Glib::RefPtr<Gio::File>& old_file, const Glib::RefPtr<Gio::File>& new_file) {
            // The item is found by the old file from the signal, as its entry is still stored
            // under that key.
            auto it = files_to_media_.find(file_key(old_file));
            if (it == files_to_media_.end()) index_broken("on_master_source_replaced", "removed");
            auto media = it->second;
            files_to_media_.erase(it);
            files_to_media_[file_key(new_file)] = media;
          });
    }
  }
  if (removed) {
    for (const auto& source : *removed) {
      auto media = std::static_pointer_cast<MediaSource>(source);
      if (files_to_media_.erase(media->get_master_file_key()) == 0)
        index_broken("notify_contents_altered", "is_removed");
      auto it = master_replaced_.find(media.get());
      if (it != master_replaced_.end()) {
        it->second.disconnect();
        master_replaced_.erase(it);
      }
    }
  }
  // The base class comes last, so whatever it announces meets an index that already matches the
  // new contents.
  DatabaseSourceHoldingTank::notify_contents_altered(added, removed);
}

// ---- MediaSourceTransactionController

void MediaSourceTransactionController::begin_impl() {
  // The database goes first: if opening the transaction throws, the notifications have not been
  // frozen and nothing needs thawing.
  DatabaseTable::begin_transaction();
  sources_.freeze_notifications();
}

void MediaSourceTransactionController::commit_impl() {
  // Thawing comes before the database commit, so rows written by handlers of the released
  // announcements still belong to this transaction.
  sources_.thaw_notifications();
  DatabaseTable::commit_transaction();
}

// ---- MediaSourceCollection

MediaSourceCollection::MediaSourceCollection(std::string name, SourceKeyFunction key_function)
    : DatabaseSourceCollection(std::move(name), std::move(key_function)), controller_(*this) {}

MediaSourceCollection::~MediaSourceCollection() = default;

bool MediaSourceCollection::holds_type_of_source(const DataSource& source) const {
  return dynamic_cast<const MediaSource*>(&source) != nullptr;
}

bool MediaSourceCollection::is_media_source(const DataSource& source) const {
  return dynamic_cast<const MediaSource*>(&source) != nullptr;
}

// Takes ids with exactly one dash and reads the part after it as hexadecimal: "video-1f" looks up
// number 31. An id without a dash, or with two, is logged and gives null.
std::shared_ptr<MediaSource> MediaSourceCollection::fetch_by_source_id(const std::string& source_id) const {
  auto dash = source_id.find('-');
  if (dash == std::string::npos || source_id.find('-', dash + 1) != std::string::npos) {
    HLOG_WARNING("Malformed source id '%s'", source_id.c_str());
    return nullptr;
  }
  return fetch_by_numeric_id(parse_int64(source_id.substr(dash + 1), 16));
}

// The order matters to listeners: the start is announced before any item is a member, and
// completion only after all have joined and been postprocessed.
void MediaSourceCollection::import_many(const MediaSourceList& media) {
  notify_media_import_starting(media);
  add_many(DataObjectList(media.begin(), media.end()));
  postprocess_imported_media(media);
  notify_media_import_completed(media);
}

void MediaSourceCollection::postprocess_imported_media(const MediaSourceList&) {}

void MediaSourceCollection::filter_media(const MediaSourceList& media, MediaSourceList* photos,
                                         MediaSourceList* videos) {
  // Results are appended, so the caller's lists are not cleared first. Either list may be null;
  // with both null the loop does nothing and logs nothing.
  for (const auto& item : media) {
    if (photos && dynamic_cast<PhotoSource*>(item.get()))
      photos->push_back(item);
    else if (videos && dynamic_cast<VideoSource*>(item.get()))
      videos->push_back(item);
    else if (photos || videos)
      HLOG_WARNING("Unrecognized media: %s", item->to_string().c_str());
  }
}

void MediaSourceCollection::count_media(const MediaSourceList& media, int& photo_count, int& video_count) {
  MediaSourceList photos, videos;
  filter_media(media, &photos, &videos);
  // An item that is neither photo nor video is counted in neither, so the two counts can add up to
  // less than the size of the list.
  photo_count = static_cast<int>(photos.size());
  video_count = static_cast<int>(videos.size());
}

bool MediaSourceCollection::has_photo(const MediaSourceList& media) {
  for (const auto& item : media)
    if (dynamic_cast<PhotoSource*>(item.get())) return true;
  return false;
}

bool MediaSourceCollection::has_video(const MediaSourceList& media) {
  for (const auto& item : media)
    if (dynamic_cast<VideoSource*>(item.get())) return true;
  return false;
}

// The tank is made on first request. Its signal is passed on through one that belongs to the
// collection, so listeners can connect there before the tank exists.
MediaSourceHoldingTank& MediaSourceCollection::get_trashcan() {
  if (!trashcan_) {
    trashcan_ = create_trashcan();
    tank_relays_ += trashcan_->signal_contents_altered().connect(
        [this](const DataSourceList* added, const DataSourceList* removed) {
          trashcan_contents_altered_.emit(added, removed);
        });
  }
  return *trashcan_;
}

MediaSourceHoldingTank& MediaSourceCollection::get_offline_bin() {
  if (!offline_bin_) {
    offline_bin_ = create_offline_bin();
    tank_relays_ += offline_bin_->signal_contents_altered().connect(
        [this](const DataSourceList* added, const DataSourceList* removed) {
          offline_contents_altered_.emit(added, removed);
        });
  }
  return *offline_bin_;
}

namespace {
MediaSourceList as_media_list(const DataSourceList& sources) {
  MediaSourceList list;
  list.reserve(sources.size());
  for (const auto& source : sources) list.push_back(std::static_pointer_cast<MediaSource>(source));
  return list;
}

DataSourceList as_source_list(const MediaSourceList& media) {
  return DataSourceList(media.begin(), media.end());
}
}  // namespace

MediaSourceList MediaSourceCollection::get_trashcan_contents() {
  // Asking for the contents, or just the count, also creates the tank if nobody has needed it yet.
  return as_media_list(get_trashcan().get_all());
}

MediaSourceList MediaSourceCollection::get_offline_bin_contents() {
  return as_media_list(get_offline_bin().get_all());
}

int MediaSourceCollection::get_trashcan_count() { return get_trashcan().get_count(); }

// Puts the media straight into the tank. Members that become trashed later take the other way,
// through unlink_and_hold in notify_items_altered.
void MediaSourceCollection::add_many_to_trash(const MediaSourceList& sources) {
  get_trashcan().add_many(as_source_list(sources));
}

void MediaSourceCollection::add_many_to_offline(const MediaSourceList& sources) {
  get_offline_bin().add_many(as_source_list(sources));
}

std::shared_ptr<MediaSource> MediaSourceCollection::fetch_by_master_file(const FileRef& file) const {
  auto it = files_to_media_.find(file_key(file));
  return it != files_to_media_.end() ? it->second : nullptr;
}

std::vector<ImportID> MediaSourceCollection::get_import_roll_ids() const {
  std::vector<ImportID> ids;
  ids.reserve(import_rolls_.size());
  for (const auto& [id, members] : import_rolls_) ids.push_back(id);
  return ids;
}

std::optional<ImportID> MediaSourceCollection::get_last_import_id() const {
  if (import_rolls_.empty()) return std::nullopt;
  // The map is sorted by import id, so its last key is the newest. This relies on emptied rolls
  // being erased: with rolls 100 and 200, the answer falls back to 100 once the last item of 200
  // leaves.
  return import_rolls_.rbegin()->first;
}

MediaSourceList MediaSourceCollection::get_import_roll(ImportID import_id) const {
  auto it = import_rolls_.find(import_id);
  if (it == import_rolls_.end()) return {};
  return MediaSourceList(it->second.begin(), it->second.end());
}

// Brings the flagged set in line with the item and tells whether the set changed, so callers
// announce real changes only. A flagged item already in the set yields false, as does a kind that
// cannot be flagged.
bool MediaSourceCollection::update_flagged(const std::shared_ptr<MediaSource>& media) {
  auto* flaggable = PhotosCoreDetail::cast<Flaggable>(media.get());
  if (!flaggable) return false;
  if (flaggable->is_flagged()) return flagged_.insert(media).second;
  return flagged_.erase(media) > 0;
}

void MediaSourceCollection::notify_contents_altered(const DataObjectList* added,
                                                    const DataObjectList* removed) {
  bool rolls_changed = false;
  bool flagged_changed = false;
  if (added) {
    // Makes room for the whole batch at once, which spares repeated growth when a large library
    // loads.
    PhotosCoreDetail::reserve_more(files_to_media_, added->size());
    for (const auto& object : *added) {
      auto media = as_media(object);
      files_to_media_[media->get_master_file_key()] = media;
      ImportID import_id = media->get_import_id();
      // Media without a valid import id belong to no roll; the removal below makes the same test,
      // so it does not look for them in one.
      if (import_id.is_valid()) {
        import_rolls_[import_id].insert(media);
        rolls_changed = true;
      }
      if (update_flagged(media)) flagged_changed = true;
    }
  }
  if (removed) {
    for (const auto& object : *removed) {
      auto media = as_media(object);
      // The item must still have the file key and import id it was indexed with. If either changed
      // unreported, the entry is not found and the program ends.
      if (files_to_media_.erase(media->get_master_file_key()) == 0)
        index_broken("notify_contents_altered", "is_removed");
      ImportID import_id = media->get_import_id();
      if (import_id.is_valid()) {
        auto roll = import_rolls_.find(import_id);
        if (roll == import_rolls_.end() || roll->second.erase(media) == 0)
          index_broken("notify_contents_altered", "import_rolls.remove (import_id, media)");
        if (roll->second.empty()) import_rolls_.erase(roll);
        rolls_changed = true;
      }
      // Erases without asking for the current flag, so an item unflagged just before it leaves
      // does not stay behind in the set.
      if (flagged_.erase(media) > 0) flagged_changed = true;
    }
  }
  // Each signal goes out at most once per call, after both lists are handled, so listeners see the
  // final indexes instead of a state halfway through.
  if (rolls_changed) notify_import_roll_altered();
  if (flagged_changed) notify_flagged_contents_altered();
  DatabaseSourceCollection::notify_contents_altered(added, removed);
}

void MediaSourceCollection::notify_items_altered(const AlterationMap& items) {
  DatabaseSourceCollection::notify_items_altered(items);
  DataSourceList to_trash;
  DataSourceList to_offline;
  bool flagged_changed = false;
  MediaSourceHoldingTank& trashcan = get_trashcan();
  MediaSourceHoldingTank& offline_bin = get_offline_bin();
  for (const auto& [object, alteration] : items) {
    // Trash, offline and flag states are looked at only for alterations with a "metadata" subject;
    // others end here.
    if (!alteration->has_subject("metadata")) continue;
    auto media = as_media(object);
    // Trash wins over offline: an item in both states goes to the trashcan alone. Its flag needs
    // no update here, since notify_contents_altered drops leaving members from the flagged set.
    // Items the tank already contains are not sent again.
    if (media->is_trashed() && !trashcan.contains(*media)) {
      to_trash.push_back(media);
      continue;
    }
    if (media->is_offline() && !offline_bin.contains(*media)) to_offline.push_back(media);
    if (update_flagged(media)) flagged_changed = true;
  }
  // The moves wait for the end of the loop, so each tank receives all its items in one call.
  if (!to_trash.empty()) trashcan.unlink_and_hold(to_trash);
  if (!to_offline.empty()) offline_bin.unlink_and_hold(to_offline);
  if (flagged_changed) notify_flagged_contents_altered();
}

void MediaSourceCollection::on_master_replaced(const std::shared_ptr<MediaSource>& media,
                                               const FileRef& old_file, const FileRef& new_file) {
  // Uses the old file because the entry is still stored under it. The signal comes last, so a
  // listener that calls fetch_by_master_file with the new file finds the item.
  if (files_to_media_.erase(file_key(old_file)) == 0) index_broken("on_master_replaced", "is_removed");
  files_to_media_[file_key(new_file)] = media;
  master_file_replaced_.emit(media, old_file, new_file);
}

// The entomber is shared by all collections of the process; installing an empty function brings
// the tombstone table back.
void MediaSourceCollection::set_entomber(Entomber installed) { entomber() = std::move(installed); }

// Sorts the media by where they are held, since tanks and collection each destroy their own, then
// records tombstones if the files are to stay. Items that could not be removed are appended to
// not_removed, which may be null.
void MediaSourceCollection::remove_from_app(const MediaSourceList& sources, bool delete_backing,
                                            const ProgressMonitor& progress, MediaSourceList* not_removed) {
  DataSourceList trashed, offline, members;
  std::vector<BackingFileState> to_tombstone;
  for (const auto& media : sources) {
    if (media->is_trashed())
      trashed.push_back(media);
    else if (media->is_offline())
      offline.push_back(media);
    else
      members.push_back(media);
    // Read before the kinds let go of their rows.
    if (!delete_backing)
      for (auto& state : media->get_backing_files_state()) to_tombstone.push_back(std::move(state));
  }

  // One monitor spans all three groups: with 3 trashed, 2 offline and 5 ordinary items its total
  // is 10. Without a caller's monitor step_progress stays empty.
  std::unique_ptr<AggregateProgressMonitor> aggregate;
  ProgressMonitor step_progress;
  if (progress) {
    aggregate = std::make_unique<AggregateProgressMonitor>(sources.size(), progress);
    step_progress = aggregate->as_monitor();
  }
  DataSourceList failed;
  if (!trashed.empty()) {
    if (aggregate) aggregate->next_step("trashed");
    get_trashcan().destroy_orphans(trashed, delete_backing, step_progress, &failed);
  }
  if (!offline.empty()) {
    if (aggregate) aggregate->next_step("offline");
    get_offline_bin().destroy_orphans(offline, delete_backing, step_progress, &failed);
  }
  if (!members.empty()) {
    if (aggregate) aggregate->next_step("members");
    // Ordinary members are destroyed through a marker of this collection, unlike the tanks, which
    // take the list itself.
    auto marker = mark_many(DataObjectList(members.begin(), members.end()));
    destroy_marked(*marker, delete_backing, step_progress, &failed);
  }
  if (not_removed)
    for (const auto& source : failed) not_removed->push_back(std::static_pointer_cast<MediaSource>(source));

  // With delete_backing set nothing was gathered, so no transaction is opened.
  if (to_tombstone.empty()) return;
  try {
    entomb(to_tombstone, TombstoneReason::REMOVED_BY_USER);
  } catch (const Glib::Error& error) {
    // The media are gone by now, so a failure here is not passed on as a GLib error. Database
    // errors go to the reporter that transactions use; others are only logged.
    if (error.domain() == DatabaseError::domain().quark())
      TransactionController::report_error(error);
    else
      HLOG_CRITICAL("Unable to entomb the removed media: %s", error.what().c_str());
  }
}

void MediaSourceCollection::delete_backing_files(const MediaSourceList& sources,
                                                 const ProgressMonitor& progress,
                                                 MediaSourceList* not_deleted) {
  uint64_t count = sources.size();
  for (size_t i = 0; i < sources.size(); ++i) {
    Glib::RefPtr<Gio::File> file = sources[i]->get_file();
    try {
      file->remove();
    } catch (const Glib::Error& error) {
      HLOG_DEBUG("Exception deleting file %s: %s", file->get_path().c_str(), error.what().c_str());
    }
    // Success is judged by whether the file is still there, not by the exception: a file that had
    // already vanished makes remove throw, yet counts as deleted.
    if (not_deleted && file->query_exists()) not_deleted->push_back(sources[i]);
    // Reported after each file whether or not it could be deleted, so the last call always has
    // current equal to total.
    if (progress) progress(i + 1, count, true);
  }
}

void MediaSourceCollection::notify_import_roll_altered() { import_roll_altered_.emit(); }

void MediaSourceCollection::notify_flagged_contents_altered() { flagged_contents_altered_.emit(); }

void MediaSourceCollection::notify_media_import_starting(const MediaSourceList& media) {
  media_import_starting_.emit(media);
}

void MediaSourceCollection::notify_media_import_completed(const MediaSourceList& media) {
  media_import_completed_.emit(media);
}
