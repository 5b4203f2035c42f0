/*
 * Walks a directory tree, keeps a map of the files and folders found, and turns GIO's raw change
 * events into ordered notifications. Discovery runs as coroutines that watch a folder, list it,
 * announce it and its files, then go into its subfolders. Runtime events wait in a queue until
 * their file information has been fetched, and a deletion waits for a while so that a matching
 * creation can turn it into a move. Both routes update the same map, keyed by URI and by file ID,
 * which is how each recognises what the other has already reported.
 */
#include "photos/monitors/directory-monitor.h"

#include <gio/gio.h>
#include <glib/gi18n-lib.h>
#include <giomm/fileenumerator.h>

#include <algorithm>

#include "common/awaiters.h"
#include "common/log.h"
#include "photos/util/file-utilities.h"

namespace {

using FileRef = DirectoryMonitor::FileRef;
using InfoRef = DirectoryMonitor::InfoRef;

// Text for log and error messages only; a file without a local path is shown by its URI.
std::string path_of(const FileRef& file) {
  if (!file) return "(none)";
  std::string path = file->get_path();
  return path.empty() ? file->get_uri() : path;
}

// Map entries are keyed by URI, so two file objects for the same place share one entry. The file
// must not be null.
std::string key_of(const FileRef& file) { return file->get_uri(); }

std::string event_name(Gio::FileMonitorEvent event) {
  GEnumClass* klass = static_cast<GEnumClass*>(g_type_class_ref(G_TYPE_FILE_MONITOR_EVENT));
  GEnumValue* value = g_enum_get_value(klass, static_cast<int>(event));
  // The name is copied into a std::string before the class reference is released; a number without
  // an enum value is printed as digits.
  std::string name = value ? value->value_name : std::to_string(static_cast<int>(event));
  g_type_class_unref(klass);
  return name;
}

std::string file_type_name(Gio::FileType type) {
  GEnumClass* klass = static_cast<GEnumClass*>(g_type_class_ref(G_TYPE_FILE_TYPE));
  GEnumValue* value = g_enum_get_value(klass, static_cast<int>(type));
  std::string name = value ? value->value_name : std::to_string(static_cast<int>(type));
  g_type_class_unref(klass);
  return name;
}

int64_t modified_second(const InfoRef& info) {
  // Whole seconds only; find_match compares times at this grain, so fractions of a second do not
  // tell two files apart.
  return static_cast<int64_t>(info->get_attribute_uint64(G_FILE_ATTRIBUTE_TIME_MODIFIED));
}

bool parent_is(const FileRef& file, const FileRef& dir) {
  FileRef parent = file->get_parent();
  return parent && parent->equal(dir);
}

}  // namespace

// ---- file-information map ----

std::optional<std::pair<FileRef, std::string>> DirectoryMonitor::FileInfoMap::normalize_file(
    const FileRef& file, const InfoRef& info) const {
  // Without info the stored entry supplies it, so a file that is neither described nor known has
  // no normal form. The result is the file already holding the ID, or the given file when nobody
  // holds it, together with the ID.
  InfoRef use = info ? info : get_info(file);
  if (!use) return std::nullopt;
  std::optional<std::string> id = get_file_info_id(use);
  if (!id) return std::nullopt;
  auto it = id_map_.find(*id);
  return std::make_pair(it != id_map_.end() ? it->second : file, *id);
}

void DirectoryMonitor::FileInfoMap::forget(const FileRef& file) {
  auto it = map_.find(key_of(file));
  if (it == map_.end()) return;
  // The ID the file had: a file replaced by another (a write to a temporary renamed over it) or
  // removed gives its ID back to the file system, which may hand it to a new folder.
  if (std::optional<std::string> id = get_file_info_id(it->second.info)) {
    auto by_id = id_map_.find(*id);
    // The ID is released only while it still points at this file. If another path has taken it
    // since, that path's record has to survive this removal.
    if (by_id != id_map_.end() && key_of(by_id->second) == it->first) id_map_.erase(by_id);
  }
  map_.erase(it);
}

bool DirectoryMonitor::FileInfoMap::update(const FileRef& file, const InfoRef& info) {
  forget(file);
  // Dropping the ID's previous holder first makes normalize_file return the given file itself.
  // Otherwise a file seen at a new path would be stored under its old one. When the info carries
  // no ID the result is false, and any earlier entry for this path is already gone.
  if (std::optional<std::string> id = get_file_info_id(info)) id_map_.erase(*id);
  auto normalized = normalize_file(file, info);
  if (!normalized) return false;
  map_[key_of(normalized->first)] = Entry{normalized->first, info};
  id_map_[normalized->second] = normalized->first;
  return true;
}

bool DirectoryMonitor::FileInfoMap::remove(const FileRef& file, const InfoRef& info) {
  // A file with an entry of its own is that entry, even where a new file has since been entered
  // under the ID it had.
  if (map_.count(key_of(file))) {
    forget(file);
    return true;
  }
  // With no entry at this path, the info's ID may still lead to one recorded under another path,
  // and that entry is removed instead. With no info either, nothing is found and the answer is
  // false.
  auto normalized = normalize_file(file, info);
  forget(file);
  if (!normalized) return false;
  map_.erase(key_of(normalized->first));
  id_map_.erase(normalized->second);
  return true;
}

InfoRef DirectoryMonitor::FileInfoMap::get_info(const FileRef& file) const {
  auto it = map_.find(key_of(file));
  return it == map_.end() ? InfoRef() : it->second.info;
}

std::optional<std::string> DirectoryMonitor::FileInfoMap::get_id(const FileRef& file, const InfoRef& info) const {
  if (info) return get_file_info_id(info);
  auto normalized = normalize_file(file, info);
  if (!normalized) return std::nullopt;
  return normalized->second;
}

FileRef DirectoryMonitor::FileInfoMap::holder_of(const InfoRef& info) const {
  // Unlike normalize_file, this accepts missing info and never falls back on a given file: no
  // holder means an empty result.
  std::optional<std::string> id = info ? get_file_info_id(info) : std::nullopt;
  if (!id) return {};
  auto it = id_map_.find(*id);
  return it == id_map_.end() ? FileRef() : it->second;
}

bool DirectoryMonitor::FileInfoMap::contains(const FileRef& file, const InfoRef& info) const {
  auto normalized = normalize_file(file, info);
  return normalized && id_map_.count(normalized->second) > 0;
}

FileRef DirectoryMonitor::FileInfoMap::find_match(const InfoRef& info) const {
  std::optional<std::string> id = get_file_info_id(info);
  if (!id) return {};
  auto by_id = id_map_.find(*id);
  // An ID counts only while its holder still has an entry; otherwise the scan below decides.
  if (by_id != id_map_.end() && map_.count(key_of(by_id->second))) return by_id->second;
  // Within one file system a move keeps the file's ID, so a different ID there is a different file,
  // however alike in size and time. Only a file on another file system can be the same one by those.
  std::string filesystem = info->get_attribute_string(G_FILE_ATTRIBUTE_ID_FILESYSTEM);
  for (const auto& [key, entry] : map_) {
    if (get_file_info_id(entry.info) == id) return entry.file;
    // When the new file's system is unnamed, or is the same as the entry's, only the ID can match.
    // Across systems, equal size and equal modification second are enough: a 2048-byte file last
    // modified at second 100 matches the first such entry met.
    if (filesystem.empty() || entry.info->get_attribute_string(G_FILE_ATTRIBUTE_ID_FILESYSTEM) == filesystem) continue;
    if (entry.info->get_size() == info->get_size() && modified_second(entry.info) == modified_second(info))
      return entry.file;
  }
  return {};
}

int DirectoryMonitor::FileInfoMap::get_children(const FileRef& dir, std::vector<FileRef>& files,
                                                std::vector<FileRef>& dirs) const {
  int count = 0;
  // Scans the whole map and takes direct children only; the move and deletion cascades reach
  // deeper levels by calling this again for each subfolder. Results are appended, so callers pass
  // empty lists.
  for (const auto& [key, entry] : map_) {
    if (!parent_is(entry.file, dir)) continue;
    switch (DirectoryMonitor::get_ftype(entry.info)) {
      case FType::FILE:
        files.push_back(entry.file);
        ++count;
        break;
      case FType::DIRECTORY:
        dirs.push_back(entry.file);
        ++count;
        break;
      case FType::UNSUPPORTED:
        break;
    }
  }
  return count;
}

std::vector<FileRef> DirectoryMonitor::FileInfoMap::get_all() const {
  std::vector<FileRef> all;
  all.reserve(map_.size());
  for (const auto& [key, entry] : map_) all.push_back(entry.file);
  return all;
}

// ---- the monitor ----

std::shared_ptr<DirectoryMonitor> DirectoryMonitor::create(const FileRef& root, bool recursive, bool monitoring,
                                                           std::shared_ptr<Clock> clock) {
  // The object has to be owned by a shared_ptr, because discovery and event handling call
  // shared_from_this and weak_from_this.
  return std::shared_ptr<DirectoryMonitor>(new DirectoryMonitor(root, recursive, monitoring, std::move(clock)));
}

DirectoryMonitor::DirectoryMonitor(const FileRef& root, bool recursive, bool monitoring, std::shared_ptr<Clock> clock)
    : root_(root),
      recursive_(recursive),
      monitoring_(monitoring),
      clock_(clock ? std::move(clock) : Clock::main_loop()),
      cancellable_(Gio::Cancellable::create()) {
  if (!root_) HLOG_CRITICAL("directory_monitor_construct: assertion 'root != NULL' failed");
}

DirectoryMonitor::~DirectoryMonitor() {
  // The signal connections hold a plain pointer to this object, so they are cut here as well as in
  // close(). Cancelling ends file queries still under way; their callbacks hold only a weak
  // reference.
  if (delete_timer_id_) clock_->remove(delete_timer_id_);
  cancellable_->cancel();
  for (auto& [id, watched] : monitors_) {
    watched.changed.disconnect();
    watched.monitor->cancel();
  }
}

// GIO does not count a file as a prefix of itself, so the root itself gives false.
bool DirectoryMonitor::is_in_root(const FileRef& file) const { return file && file->has_prefix(root_); }

DirectoryMonitor::FType DirectoryMonitor::get_ftype(const InfoRef& info) {
  switch (info->get_file_type()) {
    case Gio::FILE_TYPE_REGULAR:
      return FType::FILE;
    case Gio::FILE_TYPE_DIRECTORY:
      return FType::DIRECTORY;
    default:
      return FType::UNSUPPORTED;
  }
}

bool DirectoryMonitor::is_file_symlink_supported(const InfoRef& info) {
  // The type comes from a query that follows links, so it describes the target: a link to a folder
  // passes, while a link to a file or a broken link does not.
  if (!info->is_symlink()) return true;
  return info->get_file_type() == Gio::FILE_TYPE_DIRECTORY;
}

InfoRef DirectoryMonitor::get_file_info(const FileRef& file) const { return file ? files_.get_info(file) : InfoRef(); }

std::vector<FileRef> DirectoryMonitor::get_files() const { return files_.get_all(); }

InfoRef DirectoryMonitor::query_file_info(const FileRef& file) {
  // A known path is answered from the map without touching the disk. Otherwise a blocking query
  // fetches just enough to find the file's ID, and an entry held under another path may answer.
  if (InfoRef known = files_.get_info(file)) return known;
  InfoRef info;
  try {
    info = file->query_info(cancellable_, G_FILE_ATTRIBUTE_ID_FILE "," G_FILE_ATTRIBUTE_STANDARD_TYPE
                                          "," G_FILE_ATTRIBUTE_STANDARD_IS_SYMLINK);
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Unable to query file ID of %s: %s", path_of(file).c_str(), error.what().c_str());
    return {};
  }
  if (!is_file_symlink_supported(info)) return {};
  auto normalized = files_.normalize_file(file, info);
  if (!normalized || !files_.contains(file, info)) return {};
  // The stored info is returned, not the one just queried, which carries only the few attributes
  // needed for the look-up.
  return files_.get_info(normalized->first);
}

size_t DirectoryMonitor::get_ready_event_count() const {
  // Counts completed events wherever they stand, including those held back behind an unfinished
  // one at the front.
  return std::count_if(queue_.begin(), queue_.end(), [](const ElementRef& e) { return e->completed; });
}

void DirectoryMonitor::start_discovery() {
  if (started_) HLOG_FATAL("directory_monitor_start_discovery: assertion failed: (!started)");
  started_ = true;
  discovering_ = true;
  notify_discovery_started();
  // The root's own exploration is counted before it starts, because explore_async finishes by
  // counting it down.
  outstanding_exploration_dirs_ = 1;
  Halcyra::spawn(explore_async(shared_from_this(), root_, {}, true), "DirectoryMonitor.explore");
}

Halcyra::Task<void> DirectoryMonitor::explore_async(std::shared_ptr<DirectoryMonitor> self, FileRef dir,
                                                    InfoRef dir_info, bool in_discovery) {
  // The shared pointer and the by-value arguments live in the coroutine frame, so the monitor and
  // the folder outlast every suspension. Early returns and GLib errors in the body both come back
  // here, so the countdown below still happens and discovery can complete.
  try {
    co_await self->explore_body(dir, dir_info, in_discovery);
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Aborted directory traversal of %s: %s", path_of(dir).c_str(), error.what().c_str());
  }
  self->explore_directory_completed(in_discovery);
}

// Whether `holder` is still on disk under the ID `info` has. A local look-up, made only where a new
// folder meets a known ID.
bool DirectoryMonitor::holds_its_id_still(const FileRef& holder, const InfoRef& info) {
  // With nothing to compare, the ID counts as still held, which leaves explore_body on its loop
  // branch. A failed query means the holder is gone.
  if (!holder || !info) return true;
  try {
    InfoRef now = holder->query_info(G_FILE_ATTRIBUTE_ID_FILE);
    return get_file_info_id(now) == get_file_info_id(info);
  } catch (const Glib::Error&) {
    return false;
  }
}

Halcyra::Task<void> DirectoryMonitor::explore_body(FileRef dir, InfoRef dir_info, bool in_discovery) {
  if (files_.contains(dir, dir_info)) {
    // A new folder is seen both in its parent's listing and by the parent's watch: the same folder at
    // the same place is no loop, only one reached under another path is.
    InfoRef known = files_.get_info(dir);
    if (known && (!dir_info || get_file_info_id(known) == get_file_info_id(dir_info))) {
      // Does nothing if this folder is already watched.
      add_monitor(dir, known);
      co_return;
    }
    if (!holds_its_id_still(files_.holder_of(dir_info), dir_info)) {
      // The file last seen with this ID is gone and the file system gave its ID to this new folder;
      // its deletion may not have been reported yet. It is no loop.
      HLOG_DEBUG("%s has the ID of a file that is gone", path_of(dir).c_str());
    } else {
      HLOG_WARNING("Directory loop detected at %s, not exploring", path_of(dir).c_str());
      co_return;
    }
  }
  // One exploration of a place at a time; the second sighting of a folder being explored adds nothing.
  const std::string place = dir->get_uri();
  // The guard below takes the place out again however the coroutine ends, by return or by
  // exception. It refers to `place`, which is declared first and therefore destroyed after it.
  if (!exploring_.insert(place).second) co_return;
  struct Explored {
    std::unordered_set<std::string>& exploring;
    const std::string& place;
    ~Explored() { exploring.erase(place); }
  } explored{exploring_, place};
  // Only the root arrives without info; subfolders bring theirs from the parent's listing and new
  // folders from the event's query.
  if (!dir_info) {
    try {
      Halcyra::GioAwaiter::CxxStart query = [&](const Gio::SlotAsyncReady& slot) {
        dir->query_info_async(slot, cancellable_, SUPPLIED_ATTRIBUTES, Gio::FILE_QUERY_INFO_NONE, DEFAULT_PRIORITY);
      };
      auto res = co_await Halcyra::gio(std::move(query));
      dir_info = dir->query_info_finish(res);
    } catch (const Glib::Error& error) {
      HLOG_WARNING("Unable to retrieve info on %s: %s", path_of(dir).c_str(), error.what().c_str());
      co_return;
    }
  }
  // A hidden folder stops here, before it is watched, entered in the map or announced.
  if (dir_info->is_hidden()) {
    HLOG_WARNING("Ignoring hidden directory %s", path_of(dir).c_str());
    co_return;
  }
  // Both the map and the table of watches depend on the ID, so a folder without one cannot be
  // tracked.
  if (!get_file_info_id(dir_info)) {
    HLOG_WARNING("Unable to retrieve file ID on %s: skipping", path_of(dir).c_str());
    co_return;
  }
  if (dir_info->get_file_type() != Gio::FILE_TYPE_DIRECTORY) {
    notify_discovery_failed(Glib::ustring::compose(_("Unable to monitor %1: Not a directory (%2)"), path_of(dir),
                                                   file_type_name(dir_info->get_file_type())));
    co_return;
  }

  // Watched before it is listed, so that nothing made in it meanwhile goes unseen; what both the
  // listing and the watch report is taken once.
  add_monitor(dir, dir_info);
  std::vector<std::pair<FileRef, InfoRef>> files, dirs;
  try {
    Halcyra::GioAwaiter::CxxStart enumerate = [&](const Gio::SlotAsyncReady& slot) {
      dir->enumerate_children_async(slot, cancellable_, SUPPLIED_ATTRIBUTES, Gio::FILE_QUERY_INFO_NONE,
                                    DEFAULT_PRIORITY);
    };
    auto res = co_await Halcyra::gio(std::move(enumerate));
    Glib::RefPtr<Gio::FileEnumerator> enumerator = dir->enumerate_children_finish(res);
    for (;;) {
      Halcyra::GioAwaiter::CxxStart more = [&](const Gio::SlotAsyncReady& slot) {
        enumerator->next_files_async(slot, cancellable_, 10, DEFAULT_PRIORITY);
      };
      auto next = co_await Halcyra::gio(std::move(more));
      std::vector<InfoRef> batch = enumerator->next_files_finish(next);
      // Entries arrive in batches of up to ten; an empty batch marks the end of the listing.
      if (batch.empty()) break;
      for (const InfoRef& info : batch) {
        FileRef child = dir->get_child(info->get_name());
        if (info->is_hidden()) {
          HLOG_WARNING("Skipping hidden file/directory %s", path_of(child).c_str());
          continue;
        }
        if (!is_file_symlink_supported(info)) continue;
        // Anything that is neither a regular file nor a folder is dropped here without notice.
        if (info->get_file_type() == Gio::FILE_TYPE_REGULAR)
          files.emplace_back(child, info);
        else if (info->get_file_type() == Gio::FILE_TYPE_DIRECTORY)
          dirs.emplace_back(child, info);
      }
    }
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Aborted directory traversal of %s: %s", path_of(dir).c_str(), error.what().c_str());
    co_return;
  }
  // A close during the walk ends it; nothing more is announced.
  if (closed_flag_) co_return;

  // The folder is entered and announced before its files, and its files before any subfolder is
  // explored, so a listener meets a parent ahead of what lies in it.
  if (in_discovery)
    internal_notify_directory_discovered(dir, dir_info);
  else
    internal_notify_directory_created(dir, dir_info);

  if (!files.empty()) co_await notify_directory_files(std::move(files), in_discovery);

  if (recursive_) {
    auto self = shared_from_this();
    for (auto& [subdir, info] : dirs) {
      if (closed_flag_) break;
      // The count goes up for either branch, since each explore_async takes one off at its end. Up
      // to the limit subfolders run side by side; beyond it this coroutine waits for each one,
      // which keeps a wide tree from starting an unbounded number of listings.
      if (++outstanding_exploration_dirs_ > MAX_EXPLORATION_DIRS)
        co_await explore_async(self, subdir, info, in_discovery);
      else
        Halcyra::spawn(explore_async(self, subdir, info, in_discovery), "DirectoryMonitor.explore");
    }
  }
}

void DirectoryMonitor::explore_directory_completed(bool) {
  if (outstanding_exploration_dirs_ <= 0)
    HLOG_FATAL("directory_monitor_explore_directory_completed: assertion failed: (outstanding_exploration_dirs > 0)");
  // Folders created at runtime use the same counter. One that appears during discovery therefore
  // delays its completion, while later ones bring the counter back to zero without a second
  // announcement.
  if (--outstanding_exploration_dirs_ == 0 && discovering_) {
    discovering_ = false;
    notify_discovery_completed();
  }
}

Halcyra::Task<void> DirectoryMonitor::notify_directory_files(std::vector<std::pair<FileRef, InfoRef>> files,
                                                             bool discovered) {
  auto self = shared_from_this();
  bool first = true;
  for (auto& [file, info] : files) {
    // Yields to the main loop between files so a large folder does not block it. The monitor may
    // be closed in the meantime, hence the check after each wait.
    if (!first) co_await Halcyra::idle(DEFAULT_PRIORITY);
    first = false;
    if (closed_flag_) co_return;
    // The watch was set before the listing, so an event may already have entered this file. The
    // same ID at the same path is skipped; a different ID means the file was replaced, and it is
    // announced.
    if (InfoRef known = get_file_info(file); known && get_file_info_id(known) == get_file_info_id(info))
      continue;
    if (discovered)
      internal_notify_file_discovered(file, info);
    else
      internal_notify_file_created(file, info);
  }
}

// ---- default notifications ----

void DirectoryMonitor::notify_root_deleted(const FileRef& root) { root_deleted_.emit(root); }

void DirectoryMonitor::notify_root_moved(const FileRef& old_root, const FileRef& new_root, const InfoRef& info) {
  root_moved_.emit(old_root, new_root, info);
}

void DirectoryMonitor::notify_discovery_started() {
  discovery_started_.emit();
  on_discovery_started();
}

void DirectoryMonitor::internal_notify_file_discovered(const FileRef& file, const InfoRef& info) {
  // The map is updated first, so a listener asking for the file's info finds it. A file without an
  // ID cannot be stored and is not announced.
  if (files_.update(file, info))
    notify_file_discovered(file, info);
  else
    HLOG_DEBUG("DirectoryMonitor.internal_notify_file_discovered: %s discovered but not added to file map",
               path_of(file).c_str());
}

void DirectoryMonitor::notify_file_discovered(const FileRef& file, const InfoRef& info) {
  file_discovered_.emit(file, info);
  on_file_discovered(file, info);
}

void DirectoryMonitor::internal_notify_directory_discovered(const FileRef& dir, const InfoRef& info) {
  files_.update(dir, info);
  notify_directory_discovered(dir, info);
}

void DirectoryMonitor::notify_directory_discovered(const FileRef& dir, const InfoRef& info) {
  directory_discovered_.emit(dir, info);
}

void DirectoryMonitor::notify_discovery_failed(const std::string& reason) {
  HLOG_WARNING("discovery failed: %s", reason.c_str());
  discovery_failed_.emit(reason);
}

void DirectoryMonitor::notify_discovery_completed() {
  discovery_completed_.emit();
  on_discovery_completed();
}

void DirectoryMonitor::notify_file_created(const FileRef& file, const InfoRef& info) { file_created_.emit(file, info); }
void DirectoryMonitor::notify_file_moved(const FileRef& old_file, const FileRef& new_file, const InfoRef& info) {
  file_moved_.emit(old_file, new_file, info);
}
void DirectoryMonitor::notify_file_altered(const FileRef& file) { file_altered_.emit(file); }
void DirectoryMonitor::notify_file_alteration_completed(const FileRef& file, const InfoRef& info) {
  file_alteration_completed_.emit(file, info);
}
void DirectoryMonitor::notify_file_attributes_altered(const FileRef& file) { file_attributes_altered_.emit(file); }
void DirectoryMonitor::notify_file_deleted(const FileRef& file) { file_deleted_.emit(file); }
void DirectoryMonitor::notify_directory_created(const FileRef& dir, const InfoRef& info) {
  directory_created_.emit(dir, info);
}

void DirectoryMonitor::notify_directory_moved(const FileRef& old_dir, const FileRef& new_dir, const InfoRef& info) {
  directory_moved_.emit(old_dir, new_dir, info);
  // Listeners hear of the folder's move first. The root is then replaced before the root
  // notification, so handlers of that one already work with the new location.
  if (old_dir->equal(root_)) {
    root_ = new_dir;
    notify_root_moved(old_dir, new_dir, info);
  }
}

void DirectoryMonitor::notify_directory_altered(const FileRef& dir) { directory_altered_.emit(dir); }
void DirectoryMonitor::notify_directory_alteration_completed(const FileRef& dir, const InfoRef& info) {
  directory_alteration_completed_.emit(dir, info);
}
void DirectoryMonitor::notify_directory_attributes_altered(const FileRef& dir) {
  directory_attributes_altered_.emit(dir);
}

void DirectoryMonitor::notify_directory_deleted(const FileRef& dir) {
  directory_deleted_.emit(dir);
  if (dir->equal(root_)) notify_root_deleted(dir);
}

void DirectoryMonitor::notify_closed() { closed_.emit(); }

void DirectoryMonitor::close() {
  // Set before anything is cancelled: walks that resume afterwards test it and stop, and
  // add_monitor refuses new watches.
  closed_flag_ = true;
  cancellable_->cancel();
  for (auto& [id, watched] : monitors_) {
    watched.changed.disconnect();
    watched.monitor->cancel();
  }
  monitors_.clear();
  if (delete_timer_id_) {
    clock_->remove(delete_timer_id_);
    delete_timer_id_ = 0;
  }
  // Sent last, when the watches and the deletion timer are gone.
  notify_closed();
}

// ---- runtime events ----

bool DirectoryMonitor::add_monitor(const FileRef& dir, const InfoRef& info) {
  if (!monitoring_ || closed_flag_) return false;
  std::optional<std::string> id = files_.get_id(dir, info);
  // One watch per file ID. A folder reached twice, through its parent's listing and through its
  // parent's watch, keeps the first.
  if (!id || monitors_.count(*id)) return false;
  Glib::RefPtr<Gio::FileMonitor> monitor;
  try {
    // This flag asks GIO to report a rename as one MOVED event carrying both files, rather than as
    // a deletion and a creation.
    monitor = dir->monitor_directory(Gio::FILE_MONITOR_SEND_MOVED);
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Unable to monitor %s: %s", path_of(dir).c_str(), error.what().c_str());
    return false;
  }
  // The table keeps the monitor alive; a GIO file monitor stops reporting once its last reference
  // is dropped.
  WatchedDir& watched = monitors_[*id];
  watched.monitor = monitor;
  watched.changed = monitor->signal_changed().connect(sigc::mem_fun(*this, &DirectoryMonitor::on_monitor_notification));
  return true;
}

bool DirectoryMonitor::remove_monitor(const FileRef& dir, const InfoRef& info) {
  if (!monitoring_) return false;
  // The ID comes from the given info or from the map entry, so callers have to take the watch out
  // before they remove the folder from the map.
  std::optional<std::string> id = files_.get_id(dir, info);
  if (!id) return false;
  auto it = monitors_.find(*id);
  if (it == monitors_.end()) return false;
  it->second.changed.disconnect();
  it->second.monitor->cancel();
  monitors_.erase(it);
  return true;
}

void DirectoryMonitor::on_monitor_notification(const FileRef& file, const FileRef& other_file,
                                               Gio::FileMonitorEvent event) {
  auto element = std::make_shared<QueueElement>();
  element->file = file;
  element->other_file = other_file;
  element->event = event;
  element->requested = clock_->now_ms();
  // Queued in order of arrival before any query starts. Delivery follows this order even when the
  // queries finish in another.
  queue_.push_back(element);
  switch (event) {
    case Gio::FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
    case Gio::FILE_MONITOR_EVENT_CREATED:
    // The platform sends no "changes done" after an attribute change: its fresh attributes complete it.
    case Gio::FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED:
      query_element(element, file);
      break;
    case Gio::FILE_MONITOR_EVENT_MOVED:
      if (other_file) {
        // A move is described by the file at its new place; the old place no longer has anything
        // to query.
        query_element(element, other_file);
      } else {
        HLOG_WARNING("Unable to process MOVED event: no other_file");
        // Takes back the element pushed above. Left in the queue it would never complete, and
        // would hold up everything behind it.
        queue_.pop_back();
      }
      break;
    case Gio::FILE_MONITOR_EVENT_DELETED:
      // A deletion is not completed here: it waits for a creation that may prove it a move, or for
      // the timer to expire it. One timer serves all pending deletions, and its weak reference
      // does not keep the monitor alive.
      if (!delete_timer_id_) {
        std::weak_ptr<DirectoryMonitor> weak = weak_from_this();
        delete_timer_id_ = clock_->add_timeout(G_PRIORITY_DEFAULT, DELETED_SWEEP_MSEC, [weak]() {
          auto self = weak.lock();
          return self && self->check_for_expired_delete_events();
        });
      }
      break;
    default:
      // These events need no query, but they still wait their turn behind unfinished ones.
      element->completed = true;
      process_query_queue(element);
      break;
  }
}

void DirectoryMonitor::query_element(const ElementRef& element, const FileRef& file) {
  std::weak_ptr<DirectoryMonitor> weak = weak_from_this();
  file->query_info_async(
      [weak, element, file](Glib::RefPtr<Gio::AsyncResult>& result) {
        try {
          element->info = file->query_info_finish(result);
        } catch (const Glib::Error&) {
          element->failed = true;
        }
        element->completed = true;
        if (auto self = weak.lock()) self->process_query_queue(element);
      },
      cancellable_, SUPPLIED_ATTRIBUTES, Gio::FILE_QUERY_INFO_NONE, DEFAULT_PRIORITY);
}

bool DirectoryMonitor::check_for_expired_delete_events() {
  uint64_t now = clock_->now_ms();
  bool any_deleted = false, any_expired = false;
  for (const ElementRef& element : queue_) {
    if (element->event != Gio::FILE_MONITOR_EVENT_DELETED) continue;
    any_deleted = true;
    // A deletion noted at 1000 ms expires at the first sweep where the clock reads at least 1000
    // plus DELETED_EXPIRATION_MSEC.
    if (!element->completed && now >= element->requested + DELETED_EXPIRATION_MSEC) {
      element->completed = true;
      any_expired = true;
    }
  }
  // Delivered after the loop, because delivery removes elements from the queue being walked.
  if (any_expired) process_query_queue(nullptr);
  // The timer goes on as long as this sweep saw a deletion, even one it has just expired; a sweep
  // that sees none ends it. Clearing the ID lets the next deletion start a new timer.
  if (any_deleted) return true;
  delete_timer_id_ = 0;
  return false;
}

void DirectoryMonitor::process_query_queue(const ElementRef& element) {
  // A creation whose file matches a known entry may be the second half of a move. If '/p/a.jpg'
  // has a pending deletion and '/p/b.jpg' appears with the same ID, the deletion becomes a move
  // from a to b in its old queue position, and the creation is dropped.
  if (element && element->event == Gio::FILE_MONITOR_EVENT_CREATED && element->info) {
    if (FileRef match = files_.find_match(element->info)) {
      for (const ElementRef& queued : queue_) {
        if (queued->event != Gio::FILE_MONITOR_EVENT_DELETED || queued->completed || !queued->file->equal(match))
          continue;
        queued->event = Gio::FILE_MONITOR_EVENT_MOVED;
        queued->other_file = element->file;
        queued->info = element->info;
        queued->completed = true;
        std::erase(queue_, element);
        // Erasing has invalidated the loop's iterators, so the loop must end here.
        break;
      }
    }
  }
  // Delivery may close the monitor or run a subclass's handler that reaches back in: hold it.
  auto self = shared_from_this();
  // Only the completed run at the front is delivered; an unfinished head holds back everything
  // after it, which keeps events in order.
  while (!queue_.empty() && queue_.front()->completed) {
    ElementRef head = queue_.front();
    // Removed before delivery, so a handler that leads back into this function cannot deliver the
    // same event twice.
    queue_.pop_front();
    if (head->failed) continue;
    if (head->info && (!get_file_info_id(head->info) || !is_file_symlink_supported(head->info))) continue;
    on_monitor_notification_ready(head->file, head->event, head->other_file, head->info);
  }
}

void DirectoryMonitor::on_monitor_notification_ready(const FileRef& file, Gio::FileMonitorEvent event,
                                                     const FileRef& other_file, const InfoRef& fresh) {
  // Creations, finished changes and moves arrive with fresh info, since elements whose query
  // failed were dropped before. Deletions and plain changes have none and rely on the stored
  // entry.
  switch (event) {
    case Gio::FILE_MONITOR_EVENT_CREATED:
      switch (get_ftype(fresh)) {
        case FType::FILE:
          // The platform reports a move between two watched folders as a move from the source and a
          // creation in the target: the move already entered this very file here.
          if (InfoRef known = get_file_info(file); known && get_file_info_id(known) == get_file_info_id(fresh)) {
            files_.update(file, fresh);
            break;
          }
          internal_notify_file_created(file, fresh);
          break;
        case FType::DIRECTORY:
          if (InfoRef known = get_file_info(file); known && get_file_info_id(known) == get_file_info_id(fresh)) break;
          // Counted before the start, as in discovery. The exploration enters and announces the
          // folder itself, so a folder copied in with its contents is reported as created all the
          // way down.
          ++outstanding_exploration_dirs_;
          Halcyra::spawn(explore_async(shared_from_this(), file, fresh, false), "DirectoryMonitor.explore");
          break;
        case FType::UNSUPPORTED:
          break;
      }
      break;
    case Gio::FILE_MONITOR_EVENT_DELETED: {
      // The file is gone, so only the stored entry can tell whether it was a file or a folder.
      InfoRef known = get_file_info(file);
      if (!known) {
        HLOG_WARNING("Deleted event for unknown file %s", path_of(file).c_str());
        break;
      }
      switch (get_ftype(known)) {
        case FType::FILE:
          files_.remove(file, known);
          notify_file_deleted(file);
          break;
        case FType::DIRECTORY:
          // A folder moved away is reported by its parent's watch and by its own: cascade once.
          if (!deleting_.insert(file->get_uri()).second) break;
          // The watch goes before the cascade starts, while the map can still supply the folder's
          // ID.
          remove_monitor(file, known);
          Halcyra::spawn(async_notify_directory_deleted(shared_from_this(), file), "DirectoryMonitor.deleted");
          break;
        case FType::UNSUPPORTED:
          break;
      }
      break;
    }
    case Gio::FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
      switch (get_ftype(fresh)) {
        case FType::FILE:
          files_.update(file, fresh);
          notify_file_alteration_completed(file, fresh);
          break;
        case FType::DIRECTORY:
          files_.update(file, fresh);
          notify_directory_alteration_completed(file, fresh);
          break;
        case FType::UNSUPPORTED:
          break;
      }
      break;
    case Gio::FILE_MONITOR_EVENT_CHANGED: {
      InfoRef known = get_file_info(file);
      if (!known) break;
      if (get_ftype(known) == FType::FILE)
        notify_file_altered(file);
      else if (get_ftype(known) == FType::DIRECTORY)
        notify_directory_altered(file);
      break;
    }
    case Gio::FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED: {
      InfoRef known = get_file_info(file);
      if (!known) {
        HLOG_WARNING("Attribute changed event for unknown file %s", path_of(file).c_str());
        break;
      }
      if (get_ftype(known) == FType::FILE) {
        notify_file_attributes_altered(file);
        // The stored info is renewed between the two notifications, so the completion finds the
        // new attributes in the map.
        if (fresh) {
          files_.update(file, fresh);
          notify_file_alteration_completed(file, fresh);
        }
      } else if (get_ftype(known) == FType::DIRECTORY) {
        notify_directory_attributes_altered(file);
        if (fresh) {
          files_.update(file, fresh);
          notify_directory_alteration_completed(file, fresh);
        }
      }
      break;
    }
    case Gio::FILE_MONITOR_EVENT_MOVED:
      switch (get_ftype(fresh)) {
        case FType::FILE:
          internal_notify_file_moved(file, other_file, fresh);
          break;
        case FType::DIRECTORY: {
          InfoRef old_info = get_file_info(file);
          // Without an entry at the old place there is neither stored info nor an ID with which to
          // find the old watch.
          if (!old_info) {
            HLOG_WARNING("Directory moved event for unknown file %s", path_of(file).c_str());
            break;
          }
          Halcyra::spawn(async_internal_notify_directory_moved(shared_from_this(), file, old_info, other_file, fresh),
                         "DirectoryMonitor.moved");
          break;
        }
        case FType::UNSUPPORTED:
          break;
      }
      break;
    case Gio::FILE_MONITOR_EVENT_PRE_UNMOUNT:
    case Gio::FILE_MONITOR_EVENT_UNMOUNTED:
      break;
    default:
      HLOG_WARNING("Unknown directory monitor event %s", event_name(event).c_str());
      break;
  }
}

void DirectoryMonitor::internal_notify_file_created(const FileRef& file, const InfoRef& info) {
  files_.update(file, info);
  notify_file_created(file, info);
}

void DirectoryMonitor::internal_notify_file_moved(const FileRef& old_file, const FileRef& new_file,
                                                  const InfoRef& info) {
  // The old path goes first and by its own entry; the file's ID is then free to be recorded under
  // the new path. An old path without an entry changes nothing.
  files_.remove(old_file, InfoRef());
  files_.update(new_file, info);
  notify_file_moved(old_file, new_file, info);
}

void DirectoryMonitor::internal_notify_directory_created(const FileRef& dir, const InfoRef& info) {
  files_.update(dir, info);
  notify_directory_created(dir, info);
}

Halcyra::Task<void> DirectoryMonitor::async_internal_notify_directory_moved(std::shared_ptr<DirectoryMonitor> self,
                                                                            FileRef old_dir, InfoRef old_info,
                                                                            FileRef new_dir, InfoRef new_info) {
  std::vector<FileRef> files, dirs;
  self->files_.get_children(old_dir, files, dirs);
  // Works from the bottom up. When '/r/a' becomes '/r/b', the file '/r/a/x/1.jpg' is reported
  // first, then the folder '/r/a/x', then the files directly in '/r/a', and '/r/a' itself last.
  for (const FileRef& subdir : dirs) {
    InfoRef info = self->get_file_info(subdir);
    // The lists were taken before the waits in this loop, so an entry may have been removed in the
    // meantime.
    if (!info) {
      HLOG_WARNING("Unable to retrieve directory-moved info for %s", path_of(subdir).c_str());
      continue;
    }
    FileRef moved_to = new_dir->get_child(subdir->get_basename());
    // The stored info serves as both old and new, since moving a parent leaves the child's ID
    // unchanged.
    co_await async_internal_notify_directory_moved(self, subdir, info, moved_to, info);
  }
  for (const FileRef& file : files) {
    InfoRef info = self->get_file_info(file);
    if (!info) {
      HLOG_WARNING("Unable to retrieve directory-moved info for %s", path_of(file).c_str());
      continue;
    }
    self->internal_notify_file_moved(file, new_dir->get_child(file->get_basename()), info);
    // Gives the main loop a turn after each file, so moving a large folder does not block it.
    co_await Halcyra::idle(DEFAULT_PRIORITY);
  }
  // The platform monitor is keyed by the directory's ID, which a move keeps: take it out before the
  // map forgets the old location, then watch the new one.
  self->remove_monitor(old_dir, old_info);
  self->files_.remove(old_dir, old_info);
  self->files_.update(new_dir, new_info);
  self->add_monitor(new_dir, new_info);
  self->notify_directory_moved(old_dir, new_dir, new_info);
}

Halcyra::Task<void> DirectoryMonitor::async_notify_directory_deleted(std::shared_ptr<DirectoryMonitor> self,
                                                                     FileRef dir) {
  std::vector<FileRef> files, dirs;
  // Contents are reported before the folder that held them, subfolders first, using the map alone
  // because the disk no longer has them.
  self->files_.get_children(dir, files, dirs);
  for (const FileRef& subdir : dirs) {
    // Watches of a deleted tree are dropped too: their IDs may be given to new directories.
    self->remove_monitor(subdir, self->get_file_info(subdir));
    co_await async_notify_directory_deleted(self, subdir);
  }
  for (const FileRef& file : files) {
    // Passing no info makes the map use this path's own entry and the ID stored there.
    self->files_.remove(file, InfoRef());
    self->notify_file_deleted(file);
    co_await Halcyra::idle(DEFAULT_PRIORITY);
  }
  self->files_.remove(dir, InfoRef());
  // Cleared before the announcement, so a folder made again at this place can have its own
  // deletion handled. For subfolders, which were not put in the set by the cascade, this usually
  // has nothing to erase.
  self->deleting_.erase(dir->get_uri());
  self->notify_directory_deleted(dir);
}
