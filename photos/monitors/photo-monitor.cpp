/*
 * Turns file system events about a library photo's master, editable copy and raw developments into
 * pending changes, and applies them later in batches. The notify_ methods find the photo that owns
 * a file and set flags on its PhotoUpdates record through the update_ helpers. process_updates
 * then drains those records within per-cycle limits: it assigns moved files, reverts photos and
 * rereads changed ones. Editables are reread in place, while masters go to a worker job whose
 * completion callback applies the result or marks the photo offline. Lookups consult the pending
 * records before the collection, because a recorded move has not reached the photo yet.
 */
#include "photos/monitors/photo-monitor.h"

#include "common/log.h"
#include "photos/db/database-error.h"
#include "photos/library-photo/library-photo.h"
#include "photos/media/transaction-controller.h"
#include "photos/metadata/photo-metadata.h"
#include "photos/photo/photo-reimport.h"
#include "photos/threads/background-job.h"
#include "photos/threads/workers.h"
#include "photos/util/file-utilities.h"

namespace {

using FileRef = MediaMonitor::FileRef;
using InfoRef = MediaMonitor::InfoRef;
using PhotoRef = std::shared_ptr<LibraryPhoto>;

// A null on either side never matches, not even another null, so a record with no pending file
// cannot be taken for the owner of a file.
bool same_file(const FileRef& a, const FileRef& b) { return a && b && a->equal(b); }

// The state's value name, as warnings give it.
std::string state_name(LibraryPhotoSourceCollectionState state) {
  std::string name = "LIBRARY_PHOTO_SOURCE_COLLECTION_STATE_";
  for (const char* c = to_string(state); *c; ++c) name += char(g_ascii_toupper(*c));
  return name;
}

// Rereads a master that changed on disk into a reimport state, on a worker thread.
class ReimportMasterJob : public BackgroundJob {
 public:
  // Each job gets a cancellable of its own, so cancelling the reread of one photo leaves those of
  // other photos running.
  ReimportMasterJob(std::shared_ptr<void> owner, PhotoRef photo, Callback completion, Callback cancellation)
      : BackgroundJob(std::move(owner), std::move(completion), Gio::Cancellable::create(), std::move(cancellation)),
        photo(std::move(photo)) {}

  // Only the reading happens here. The state is kept for the completion callback, which applies it
  // with finish_reimport_master; a null state is taken there to mean that the master could not be
  // used.
  void execute() override { reimport_state = photo->prepare_for_reimport_master(); }

  // Holding the photo keeps its address valid for as long as the job exists, and the pending map
  // uses that raw address as its key.
  PhotoRef photo;
  std::shared_ptr<PhotoReimportMasterState> reimport_state;
};

}  // namespace

// ---- records ----

PhotoUpdates::PhotoUpdates(std::shared_ptr<LibraryPhoto> photo)
    : MonitorableUpdates(std::static_pointer_cast<MediaSource>(photo)), photo(std::move(photo)) {}

// A pending revert outranks a new editable, so the file is dropped while one is set. Null is
// accepted in either case, because process_updates clears the field that way once the file has
// been assigned.
void PhotoUpdates::set_editable_file(const FileRef& file) {
  if (file && revert_to_master_) return;
  editable_file_ = file;
}

// Clearing the info also clears the altered flag, since both describe the same change.
// process_updates relies on this: it resets the info alone, and the record can then count as fully
// updated.
void PhotoUpdates::set_editable_file_info(const InfoRef& info) {
  if (info && revert_to_master_) return;
  editable_file_info_ = info;
  if (!info) editable_file_info_altered_ = false;
}

void PhotoUpdates::set_editable_file_info_altered(bool altered) {
  if (altered && revert_to_master_) return;
  editable_file_info_altered_ = altered;
}

// Reverting discards the editable, so a pending reread, new location or new file info for it is
// dropped. From then until the flag is cleared, the setters above and set_reimport_editable refuse
// new values. Example: a file set first and a revert second leaves only the revert; in the
// opposite order the file is never stored.
void PhotoUpdates::set_revert_to_master(bool revert) {
  if (revert) {
    reimport_editable_ = false;
    editable_file_.reset();
    editable_file_info_.reset();
  }
  revert_to_master_ = revert;
}

// A reread needs the master to be present, so asking for one also marks the record online.
// Clearing the flag leaves the online or offline mark alone.
void PhotoUpdates::set_reimport_master(bool reimport) {
  reimport_master_ = reimport;
  if (reimport) mark_online();
}

// Unlike the master and raw development variants, this does not bring the record online: a change
// to the editable says nothing about the master. The request is dropped when the record is set
// offline or is about to revert.
void PhotoUpdates::set_reimport_editable(bool reimport) {
  if (reimport && (revert_to_master_ || is_set_offline())) return;
  reimport_editable_ = reimport;
}

void PhotoUpdates::set_reimport_raw_developments(bool reimport) {
  reimport_raw_developments_ = reimport;
  if (reimport) mark_online();
}

bool PhotoUpdates::is_in_alteration() const { return MonitorableUpdates::is_in_alteration() || editable_in_alteration_; }

// Rereads make no sense for a photo going offline, so the ones already requested are withdrawn. A
// later set_reimport_master(true) turns the record online again.
void PhotoUpdates::mark_offline() {
  MonitorableUpdates::mark_offline();
  reimport_master_ = false;
  reimport_editable_ = false;
  reimport_raw_developments_ = false;
}

// True only when none of the listed changes is left. An editable still being written keeps the
// record unfinished even if nothing else is pending.
bool PhotoUpdates::is_all_updated() const {
  return MonitorableUpdates::is_all_updated() && !reimport_master_ && !reimport_editable_ && !editable_file_ &&
         !editable_file_info_altered_ && !editable_file_info_ && !editable_in_alteration_ &&
         raw_developer_files_.empty() && !raw_developer_file_info_altered_ && !reimport_raw_developments_ &&
         !revert_to_master_;
}

// ---- the monitor ----

std::shared_ptr<PhotoMonitor> PhotoMonitor::create(std::shared_ptr<Workers> workers,
                                                   Glib::RefPtr<Gio::Cancellable> cancellable,
                                                   std::shared_ptr<LibraryPhotoSourceCollection> photos,
                                                   std::shared_ptr<Clock> clock) {
  // The monitor has to be owned by a shared_ptr before it starts work: start_master_reimport uses
  // weak_from_this(), which is empty until then.
  std::shared_ptr<PhotoMonitor> monitor(
      new PhotoMonitor(std::move(workers), std::move(cancellable), std::move(photos), std::move(clock)));
  monitor->start_timer();
  return monitor;
}

// A null collection selects the global library one. The base class is initialised first and gets a
// copy of the pointer, so moving it into photos_ afterwards is harmless.
PhotoMonitor::PhotoMonitor(std::shared_ptr<Workers> workers, Glib::RefPtr<Gio::Cancellable> cancellable,
                           std::shared_ptr<LibraryPhotoSourceCollection> photos, std::shared_ptr<Clock> clock)
    : MediaMonitor(photos ? photos : LibraryPhoto::global(), std::move(cancellable), std::move(clock)),
      photos_(photos ? std::move(photos) : LibraryPhoto::global()),
      workers_(std::move(workers)) {}

// Jobs can outlive the monitor. Their callbacks hold just a weak pointer to it, so one that
// arrives after this does nothing.
PhotoMonitor::~PhotoMonitor() {
  for (auto& [photo, job] : master_reimport_pending_) job->cancel();
}

// The entries stay in the map after cancelling; the callback of each job removes its own.
void PhotoMonitor::close() {
  for (auto& [photo, job] : master_reimport_pending_) job->cancel();
}

// A source that is not a photo still gets a plain record, so the caller never receives null.
// process_updates skips such records when its cast to PhotoUpdates fails.
MediaMonitor::UpdatesRef PhotoMonitor::create_updates(const SourceRef& monitorable) {
  auto photo = std::dynamic_pointer_cast<LibraryPhoto>(monitorable);
  if (!photo) {
    HLOG_CRITICAL("photo_monitor_create_updates: assertion 'IS_LIBRARY_PHOTO (monitorable)' failed");
    return std::make_shared<MonitorableUpdates>(monitorable);
  }
  return std::make_shared<PhotoUpdates>(photo);
}

void PhotoMonitor::on_media_source_destroyed(const SourceRef& source) {
  MediaMonitor::on_media_source_destroyed(source);
  if (auto* photo = dynamic_cast<LibraryPhoto*>(source.get())) cancel_reimports(photo);
}

void PhotoMonitor::cancel_reimports(const LibraryPhoto* photo) {
  auto it = master_reimport_pending_.find(photo);
  if (it != master_reimport_pending_.end()) it->second->cancel();
}

// The update_ helpers use the result without a null check. That rests on create_updates building a
// PhotoUpdates for any LibraryPhoto.
std::shared_ptr<PhotoUpdates> PhotoMonitor::fetch_photo_updates(const PhotoRef& photo) {
  return std::dynamic_pointer_cast<PhotoUpdates>(fetch_updates(photo));
}

std::shared_ptr<PhotoUpdates> PhotoMonitor::get_existing_photo_updates(const PhotoRef& photo) const {
  return std::dynamic_pointer_cast<PhotoUpdates>(get_existing_updates(photo));
}

// A location recorded but not yet applied wins over the photo's own, so that file info arriving
// between a move and the next process_updates is matched against the new path.
FileRef PhotoMonitor::get_editable_file(const PhotoRef& photo) const {
  auto updates = get_existing_photo_updates(photo);
  if (updates && updates->get_editable_file()) return updates->get_editable_file();
  return photo->get_editable_file();
}

std::vector<FileRef> PhotoMonitor::get_raw_development_files(const PhotoRef& photo) const {
  if (auto updates = get_existing_photo_updates(photo)) return updates->get_raw_developer_files();
  return photo->get_raw_developer_files().value_or(std::vector<FileRef>{});
}

// A reread already running may have read the old contents, so it is cancelled. The flag remains
// set, and process_updates starts a new job once the cancelled one has left the pending map.
void PhotoMonitor::update_reimport_master(const PhotoRef& photo) {
  fetch_photo_updates(photo)->set_reimport_master(true);
  cancel_reimports(photo.get());
}
void PhotoMonitor::update_reimport_editable(const PhotoRef& photo) { fetch_photo_updates(photo)->set_reimport_editable(true); }
void PhotoMonitor::update_reimport_raw_developments(const PhotoRef& photo) {
  fetch_photo_updates(photo)->set_reimport_raw_developments(true);
}
void PhotoMonitor::update_editable_file(const PhotoRef& photo, const FileRef& file) {
  fetch_photo_updates(photo)->set_editable_file(file);
}
void PhotoMonitor::update_editable_file_info_altered(const PhotoRef& photo) {
  fetch_photo_updates(photo)->set_editable_file_info_altered(true);
}
void PhotoMonitor::update_editable_file_in_alteration(const PhotoRef& photo, bool in_alteration) {
  fetch_photo_updates(photo)->set_editable_in_alteration(in_alteration);
}
// The info is stored before the in-alteration mark is dropped. With a null info the altered flag
// goes too, and with a revert pending a new info is ignored.
void PhotoMonitor::update_editable_file_alterations_completed(const PhotoRef& photo, const InfoRef& info) {
  auto updates = fetch_photo_updates(photo);
  updates->set_editable_file_info(info);
  updates->set_editable_in_alteration(false);
}
void PhotoMonitor::update_raw_development_file(const PhotoRef& photo, const FileRef& file) {
  fetch_photo_updates(photo)->add_raw_developer_file(file);
}
void PhotoMonitor::update_raw_development_file_info_altered(const PhotoRef& photo) {
  fetch_photo_updates(photo)->set_raw_developer_file_info_altered(true);
}
void PhotoMonitor::update_raw_development_file_in_alteration(const PhotoRef& photo, bool in_alteration) {
  fetch_photo_updates(photo)->set_raw_development_in_alteration(in_alteration);
}
void PhotoMonitor::update_raw_development_file_alterations_completed(const PhotoRef& photo) {
  fetch_photo_updates(photo)->set_raw_development_in_alteration(false);
}
void PhotoMonitor::update_revert_to_master(const PhotoRef& photo) { fetch_photo_updates(photo)->set_revert_to_master(true); }

// Finds the photo owning a file, and in what role. The collection knows photos by their current
// files, so a pending location is first translated back. Example: a master moved from /a.jpg to
// /b.jpg, not yet applied; asking for /b.jpg matches the record, and the collection is queried
// with /a.jpg.
PhotoRef PhotoMonitor::get_photo_state_by_file(const FileRef& file, State& state) {
  FileRef key = file;
  for (const SourceRef& source : get_monitorables()) {
    auto photo = std::dynamic_pointer_cast<LibraryPhoto>(source);
    auto updates = photo ? get_existing_photo_updates(photo) : nullptr;
    if (!updates) continue;
    if (same_file(updates->get_master_file(), file)) {
      key = photo->get_master_file();
      break;
    }
    if (same_file(updates->get_editable_file(), file)) {
      key = photo->get_editable_file();
      // The photo has no editable yet, so there is no current file to query the collection with.
      // The pending record is proof enough, and the answer is given directly.
      if (!key) {
        state = State::EDITABLE;
        return photo;
      }
      break;
    }
    const auto& developments = updates->get_raw_developer_files();
    if (std::any_of(developments.begin(), developments.end(), [&](const FileRef& f) { return same_file(f, file); }))
      break;
  }
  state = State::UNKNOWN;
  return photos_->get_state_by_file(key, state);
}

MediaMonitorDiscoveredFile PhotoMonitor::notify_file_discovered(const FileRef& file, const InfoRef&,
                                                                SourceRef& representation) {
  State state;
  PhotoRef photo = get_photo_state_by_file(file, state);
  if (!photo) return MediaMonitorDiscoveredFile::UNKNOWN;
  // Online and offline both mean that the file is the photo's master, which represents the photo.
  // Editables and developments belong to a photo without standing for one, so they are ignored.
  if (state == State::ONLINE || state == State::OFFLINE) {
    representation = photo;
    return MediaMonitorDiscoveredFile::REPRESENTED;
  }
  return MediaMonitorDiscoveredFile::IGNORE;
}

bool PhotoMonitor::is_file_represented(const FileRef& file) {
  State state;
  return get_photo_state_by_file(file, state) != nullptr;
}

// Matches an unknown file by its info against files the library has recorded. Matching masters are
// returned as candidates and take precedence. A match with an editable or development is claimed
// here instead: the new location is recorded, the result is IGNORE and the list is empty.
std::vector<MediaMonitor::SourceRef> PhotoMonitor::candidates_for_unknown_file(const FileRef& file, const InfoRef& info,
                                                                              MediaMonitorDiscoveredFile& result) {
  LibraryPhotoList masters, editables, developments;
  photos_->fetch_by_matching_backing(info, masters, editables, developments);
  result = MediaMonitorDiscoveredFile::UNKNOWN;
  if (!masters.empty()) return {masters.begin(), masters.end()};
  if (editables.empty() && developments.empty()) return {};
  result = MediaMonitorDiscoveredFile::IGNORE;
  if (!editables.empty()) {
    update_editable_file(editables.front(), file);
    if (editables.size() > 1) {
      HLOG_WARNING("Unknown file %s could be matched with %d photos; giving to %s, dropping others",
                   file->get_path().c_str(), int(editables.size()), editables.front()->to_string().c_str());
      // One file can serve only one photo. With three matches, photo 0 gets the file, while 1 and
      // 2 are reverted to their masters at once unless their own editable still exists.
      for (size_t i = 1; i < editables.size(); ++i)
        if (!editables[i]->does_editable_exist()) editables[i]->revert_to_master(true);
    }
  }
  if (!developments.empty()) {
    update_raw_development_file(developments.front(), file);
    if (developments.size() > 1)
      HLOG_WARNING("Unknown file %s could be matched with %d photos; giving to %s, dropping others",
                   file->get_path().c_str(), int(developments.size()), developments.front()->to_string().c_str());
  }
  return {};
}

std::vector<FileRef> PhotoMonitor::get_auxilliary_backing_files(const SourceRef& source) {
  auto photo = std::dynamic_pointer_cast<LibraryPhoto>(source);
  if (!photo) return {};
  std::vector<FileRef> files;
  if (photo->has_editable())
    if (FileRef editable = photo->get_editable_file()) files.push_back(editable);
  // value_or returns a vector by value, which the loop keeps alive; the optional itself may be
  // gone by then. A photo without developments yields an empty loop.
  for (const FileRef& f : photo->get_raw_developer_files().value_or(std::vector<FileRef>{})) files.push_back(f);
  return files;
}

// Compares a file's current info with the database row of the role it plays. Equal info needs
// nothing, a mere touch updates the recorded info, and any other difference asks for a reread.
// Null info means the file is gone: a missing master is left alone here, a missing editable
// reverts the photo, and a missing development switches the developer to LUMBRA.
void PhotoMonitor::update_backing_file_info(const SourceRef& source, const FileRef& file, const InfoRef& info) {
  auto photo = std::dynamic_pointer_cast<LibraryPhoto>(source);
  if (!photo) return;
  if (same_file(get_master_file(photo), file)) {
    if (!info) return;
    std::optional<BackingPhotoRow> row = photo->get_master_photo_row();
    if (row && !row->matches_file_info(info)) {
      if (row->is_touched(info)) {
        // Both calls are needed, as no alteration events surround a change found this way: the
        // first marks the info as altered, the second supplies the new info and ends the
        // alteration.
        update_master_file_info_altered(photo);
        update_master_file_alterations_completed(photo, info);
      } else {
        update_reimport_master(photo);
      }
    }
  } else if (same_file(get_editable_file(photo), file)) {
    if (!info) {
      update_revert_to_master(photo);
      return;
    }
    std::optional<BackingPhotoRow> row = photo->get_editable_photo_row();
    if (row && !row->matches_file_info(info)) {
      if (row->is_touched(info)) {
        update_editable_file_info_altered(photo);
        update_editable_file_alterations_completed(photo, info);
      } else {
        update_reimport_editable(photo);
      }
    }
  } else {
    for (const FileRef& development : get_raw_development_files(photo)) {
      if (!same_file(development, file)) continue;
      if (!info) {
        photo->set_raw_developer(RawDeveloper::LUMBRA);
        return;
      }
      for (const BackingPhotoRow& row : photo->get_raw_development_photo_rows().value_or(std::vector<BackingPhotoRow>{})) {
        if (row.filepath != file->get_path()) continue;
        if (row.matches_file_info(info)) return;
        if (row.is_touched(info)) {
          update_raw_development_file_info_altered(photo);
          update_raw_development_file_alterations_completed(photo);
        } else {
          update_reimport_raw_developments(photo);
        }
        return;
      }
    }
  }
}

bool PhotoMonitor::notify_file_created(const FileRef& file, const InfoRef&) {
  State state;
  PhotoRef photo = get_photo_state_by_file(file, state);
  if (!photo) return false;
  // Only an offline photo is expected to have its file appear. In other states the event is
  // logged, but true is still returned because the file does belong to a photo.
  if (state == State::OFFLINE)
    update_online(photo);
  else
    HLOG_WARNING("File %s created in %s state", file->get_path().c_str(), state_name(state).c_str());
  return true;
}

// Requests a reread and marks the file as being written; notify_file_alteration_completed removes
// the mark. Repeated events during one long write set the same flags again, and for a master each
// also cancels a reread in progress.
bool PhotoMonitor::notify_file_altered(const FileRef& file) {
  State state;
  PhotoRef photo = get_photo_state_by_file(file, state);
  if (!photo) return false;
  switch (state) {
    case State::EDITABLE:
      update_reimport_editable(photo);
      update_editable_file_in_alteration(photo, true);
      break;
    case State::DEVELOPER:
      update_reimport_raw_developments(photo);
      update_raw_development_file_in_alteration(photo, true);
      break;
    default:
      update_reimport_master(photo);
      update_master_file_in_alteration(photo, true);
      break;
  }
  return true;
}

bool PhotoMonitor::notify_file_attributes_altered(const FileRef& file) {
  State state;
  PhotoRef photo = get_photo_state_by_file(file, state);
  if (!photo) return false;
  switch (state) {
    case State::OFFLINE:
      HLOG_WARNING("File %s attributes altered in %s state", file->get_path().c_str(), state_name(state).c_str());
      update_master_file_in_alteration(photo, true);
      break;
    case State::EDITABLE:
      update_editable_file_info_altered(photo);
      update_editable_file_in_alteration(photo, true);
      break;
    case State::DEVELOPER:
      update_raw_development_file_info_altered(photo);
      update_raw_development_file_in_alteration(photo, true);
      break;
    default:
      update_master_file_info_altered(photo);
      update_master_file_in_alteration(photo, true);
      break;
  }
  return true;
}

// Uses the same roles as the two alteration handlers, so the mark removed is the one they set.
// Developments keep no info, hence the call without it.
bool PhotoMonitor::notify_file_alteration_completed(const FileRef& file, const InfoRef& info) {
  State state;
  PhotoRef photo = get_photo_state_by_file(file, state);
  if (!photo) return false;
  switch (state) {
    case State::EDITABLE:
      update_editable_file_alterations_completed(photo, info);
      break;
    case State::DEVELOPER:
      update_raw_development_file_alterations_completed(photo);
      break;
    default:
      update_master_file_alterations_completed(photo, info);
      break;
  }
  return true;
}

// Besides recording the loss, the branches clear the in-alteration mark, so a file deleted in the
// middle of a write does not leave its record waiting for the write to end.
bool PhotoMonitor::notify_file_deleted(const FileRef& file) {
  State state;
  PhotoRef photo = get_photo_state_by_file(file, state);
  if (!photo) return false;
  switch (state) {
    case State::ONLINE:
      update_offline(photo);
      update_master_file_in_alteration(photo, false);
      break;
    case State::EDITABLE:
      update_revert_to_master(photo);
      update_editable_file_in_alteration(photo, false);
      break;
    case State::DEVELOPER:
      update_revert_to_master(photo);
      update_editable_file_in_alteration(photo, false);
      update_raw_development_file_in_alteration(photo, false);
      break;
    default:
      update_master_file_in_alteration(photo, false);
      break;
  }
  return true;
}

bool PhotoMonitor::notify_file_moved(const FileRef& old_file, const FileRef& new_file, const InfoRef&) {
  State old_state, new_state;
  PhotoRef old_photo = get_photo_state_by_file(old_file, old_state);
  PhotoRef new_photo = get_photo_state_by_file(new_file, new_state);
  if (!old_photo && !new_photo) return false;
  // Must be called only when new_photo is set. The default case also covers an offline photo whose
  // master path has just been filled: set_reimport_master brings its record back online.
  auto reimport_new = [&] {
    switch (new_state) {
      case State::EDITABLE:
        update_reimport_editable(new_photo);
        break;
      case State::DEVELOPER:
        update_reimport_raw_developments(new_photo);
        break;
      default:
        update_reimport_master(new_photo);
        break;
    }
  };
  // The move overwrote a file of another photo. The old owner has lost its file, so it goes
  // offline or reverts, and the new owner's file has new contents, so it is reread.
  if (old_photo && new_photo) {
    if (old_state == State::ONLINE)
      update_offline(old_photo);
    else if (old_state == State::EDITABLE)
      update_revert_to_master(old_photo);
    reimport_new();
  } else if (new_photo) {
    reimport_new();
  } else {
    // The target is unknown, so this is a plain rename. The photo keeps its data and just the new
    // location is recorded, for process_updates to apply.
    switch (old_state) {
      case State::EDITABLE:
        update_editable_file(old_photo, new_file);
        break;
      case State::DEVELOPER:
        update_raw_development_file(old_photo, new_file);
        break;
      default:
        update_master_file(old_photo, new_file);
        break;
    }
  }
  return true;
}

// Works in two passes: the first collects work from the records within the limits and the second
// carries it out. Flags over a limit stay set for a later cycle.
void PhotoMonitor::process_updates(const std::vector<UpdatesRef>& updates, TransactionController& controller,
                                   int& op_count) {
  MediaMonitor::process_updates(updates, controller, op_count);

  std::vector<std::pair<std::shared_ptr<PhotoUpdates>, FileRef>> editables;
  std::vector<std::pair<std::shared_ptr<PhotoUpdates>, InfoRef>> editable_times;
  std::vector<PhotoRef> reverts, masters, editable_reimports;
  int reimports = 0;
  for (const UpdatesRef& record : updates) {
    // The budget is shared with the base class, which has spent its part already. It is tested
    // once per record, so the last one may overshoot it. Example: a photo with both a master and
    // an editable reread adds 3, one for the developments and one for each reread.
    if (op_count >= MAX_OPERATIONS_PER_CYCLE) break;
    auto photo_updates = std::dynamic_pointer_cast<PhotoUpdates>(record);
    if (!photo_updates) continue;
    const PhotoRef& photo = photo_updates->photo;
    if (FileRef file = photo_updates->get_editable_file()) {
      editables.emplace_back(photo_updates, file);
      ++op_count;
    }
    if (InfoRef info = photo_updates->get_editable_file_info()) {
      editable_times.emplace_back(photo_updates, info);
      ++op_count;
    }
    // Developments are reread when the photo is next developed; the marks only say it is due.
    photo_updates->clear_raw_developer_files();
    photo_updates->set_raw_developer_file_info_altered(false);
    photo_updates->set_reimport_raw_developments(false);
    photo_updates->set_raw_development_in_alteration(false);
    ++op_count;
    if (photo_updates->is_revert_to_master()) {
      // Beyond the limit the flag is left set and the revert waits. It is cleared here, before the
      // revert runs, so the record accepts new editable changes from now on.
      if (reverts.size() < MAX_REVERTS_PER_CYCLE) {
        reverts.push_back(photo);
        photo_updates->set_revert_to_master(false);
      }
      ++op_count;
    }
    if (photo_updates->is_reimport_master()) {
      // Master and editable rereads share one counter, so skipping the rest of the record loses
      // nothing: the editable check below would fail as well. With one slot left and both
      // requested, the master takes it and the editable waits.
      if (reimports >= MAX_REIMPORT_JOBS_PER_CYCLE) continue;
      // A reread still registered for the photo (cancelled, its cancellation not yet back) is waited
      // for: the flag stays for a later tick, so no two jobs run for one photo.
      if (!master_reimport_pending_.count(photo.get())) {
        masters.push_back(photo);
        photo_updates->set_reimport_master(false);
        ++reimports;
      }
      ++op_count;
    }
    if (photo_updates->is_reimport_editable() && reimports < MAX_REIMPORT_JOBS_PER_CYCLE) {
      editable_reimports.push_back(photo);
      photo_updates->set_reimport_editable(false);
      ++reimports;
      ++op_count;
    }
  }

  for (auto& [record, file] : editables) {
    record->photo->set_editable_file(file);
    // Null passes the setter's guard, so the field is emptied even if a revert has been requested
    // in the meantime.
    record->set_editable_file({});
  }
  for (auto& [record, info] : editable_times) {
    record->photo->update_editable_modification_time(info);
    record->set_editable_file_info({});
  }
  for (const PhotoRef& photo : reverts) photo->revert_to_master(true);
  for (const PhotoRef& photo : masters) start_master_reimport(photo);
  // These rereads run right here rather than on a worker. Errors are caught per photo, so one
  // unreadable editable does not stop the others.
  for (const PhotoRef& photo : editable_reimports) {
    try {
      photo->reimport_editable();
    } catch (const Glib::Error& error) {
      HLOG_CRITICAL("Unable to reimport editable %s: %s", photo->to_string().c_str(), error.what().c_str());
    }
  }
}

// Expects no job to be registered for the photo, which process_updates checks. The callbacks erase
// by photo address, so with two jobs the first to finish would remove the entry of the second.
void PhotoMonitor::start_master_reimport(const PhotoRef& photo) {
  std::weak_ptr<MediaMonitor> weak = weak_from_this();
  auto completed = [weak](BackgroundJob& base) {
    auto self = std::static_pointer_cast<PhotoMonitor>(weak.lock());
    auto& job = static_cast<ReimportMasterJob&>(base);
    if (!self) return;
    // Erased before the outcome is examined, so that a failed reread does not block later ones for
    // this photo.
    self->master_reimport_pending_.erase(job.photo.get());
    if (base.get_error()) {
      HLOG_CRITICAL("Unable to reimport %s due to master file changing: %s", job.photo->to_string().c_str(),
                    base.get_error_message().c_str());
      self->update_offline(job.photo);
      return;
    }
    // No state and no error is also a failure to read the master, and the photo goes offline just
    // as after an error, though without a message.
    if (!job.reimport_state) {
      self->update_offline(job.photo);
      return;
    }
    try {
      job.photo->finish_reimport_master(job.reimport_state);
      // A master that could be reread is evidently present, so an offline photo is brought back,
      // but only after the new data has been applied without an exception.
      if (job.photo->is_offline()) self->update_online(job.photo);
    } catch (const Glib::Error& error) {
      if (DatabaseError::domain().matches(error))
        TransactionController::report_error(error);
      else
        HLOG_CRITICAL("Unable to reimport %s: %s", job.photo->to_string().c_str(), error.what().c_str());
    }
  };
  auto cancelled = [weak](BackgroundJob& base) {
    if (auto self = std::static_pointer_cast<PhotoMonitor>(weak.lock()))
      self->master_reimport_pending_.erase(static_cast<ReimportMasterJob&>(base).photo.get());
  };
  auto job = std::make_shared<ReimportMasterJob>(nullptr, photo, completed, cancelled);
  // Registered before it is queued, so the entry exists by the time a callback looks for it and
  // cancel_reimports can reach a job that has not started.
  master_reimport_pending_[photo.get()] = job;
  workers_->enqueue(job);
}
