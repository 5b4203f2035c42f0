/*
 * Remembers removed files as database rows, each mirrored by a Tombstone object in one global
 * collection that finds them by path. Tombstone::init() needs an open database: it installs a new
 * collection, hooks entombing into media removal and loads the stored rows. Entombing writes the
 * rows first and then adds the objects, while the collection's two notify overrides keep the path
 * index in step with additions, removals and moves. A cancellable coroutine scan looks for the
 * files on disk and drops the tombstones of those that are gone.
 */
#include "photos/tombstone/tombstone.h"

#include "common/awaiters.h"
#include "common/log.h"
#include "photos/core/marker.h"
#include "photos/media/media-source-collection.h"
#include "photos/media/transaction-controller.h"

namespace {

// Returns a mutable reference so that init() can replace the collection; the pointer is null until
// init() or global() fills it.
std::shared_ptr<TombstoneSourceCollection>& global_collection() {
  static std::shared_ptr<TombstoneSourceCollection> collection;
  return collection;
}

// Makes an empty MD5 and an absent one the same value, so the two compare equal in matches().
std::optional<std::string> none_if_empty(const std::optional<std::string>& md5) {
  if (!md5 || md5->empty()) return std::nullopt;
  return md5;
}

// GLib serves lower numbers first, so at 300 the scan's work yields even to default idle work at
// 200.
constexpr int QUERY_PRIORITY = 300;

}  // namespace

Tombstone::Tombstone(TombstoneRow row) : DataSource(-1), row_(std::move(row)) {}

void Tombstone::init() {
  // Installed before the rows are read, so a failed read still leaves an empty collection to work
  // with.
  global_collection() = std::make_shared<TombstoneSourceCollection>();
  MediaSourceCollection::set_entomber([](const std::vector<BackingFileState>& states, TombstoneReason reason) {
    std::vector<TombstonedFile> files;
    files.reserve(states.size());
    for (const auto& state : states)
      files.push_back({Gio::File::create_for_path(state.filepath), state.filesize, state.md5});
    entomb_many_files(files, reason);
  });
  std::vector<TombstoneRow> rows;
  try {
    rows = TombstoneTable::get_instance()->fetch_all();
  } catch (const Glib::Error& error) {
    TransactionController::report_error(error);
    return;
  }
  if (rows.empty()) return;
  DataObjectList tombstones;
  tombstones.reserve(rows.size());
  for (auto& row : rows) tombstones.push_back(std::make_shared<Tombstone>(std::move(row)));
  global_collection()->add_many(tombstones);
}

void Tombstone::entomb_many_sources(const std::vector<std::shared_ptr<MediaSource>>& sources,
                                    TombstoneReason reason) {
  std::vector<TombstonedFile> files;
  // A source can have several backing files and each gets its own tombstone: two sources with one
  // and two files give three.
  for (auto& source : sources)
    for (auto& state : source->get_backing_files_state())
      files.push_back({Gio::File::create_for_path(state.filepath), state.filesize, state.md5});
  entomb_many_files(files, reason);
}

// Replaces instead of adding twice: tombstones already held for these paths are destroyed before
// the new rows are written. A file entombed with size 10 and later with 11 keeps one tombstone,
// with 11.
void Tombstone::entomb_many_files(const std::vector<TombstonedFile>& files, TombstoneReason reason) {
  auto& collection = TombstoneSourceCollection::global();
  auto marker = collection->start_marking();
  for (auto& file : files)
    if (auto old = collection->locate(file.file)) marker->mark(old);
  collection->destroy_marked(*marker, false);

  DataObjectList tombstones;
  for (auto& file : files) {
    TombstoneRow row = TombstoneTable::get_instance()->add(file.file->get_path(), file.filesize, file.md5, reason);
    tombstones.push_back(std::make_shared<Tombstone>(std::move(row)));
  }
  collection->add_many(tombstones);
}

// A failed delete is reported but does not keep the object alive; a row left behind is loaded
// again by the next init().
void Tombstone::destroy() {
  try {
    TombstoneTable::get_instance()->remove(row_.tombstone_id);
  } catch (const Glib::Error& error) {
    TransactionController::report_error(error);
  }
  DataSource::destroy();
}

// Created on first use and then cached; move() has to replace the cached file together with the
// path.
Glib::RefPtr<Gio::File> Tombstone::get_file() const {
  if (!file_) file_ = Gio::File::create_for_path(row_.filepath);
  return file_;
}

std::optional<std::string> Tombstone::get_md5() const { return none_if_empty(row_.md5); }

// Changes the record only, not the file on disk. The database comes first, so an error there
// leaves the object and the index as they were.
void Tombstone::move(const Glib::RefPtr<Gio::File>& file) {
  try {
    TombstoneTable::get_instance()->update_file(row_.tombstone_id, file->get_path());
  } catch (const Glib::Error& error) {
    TransactionController::report_error(error);
    return;
  }
  std::string old_path = row_.filepath;
  row_.filepath = file->get_path();
  file_ = file;
  // The old path travels as the "file" detail, because the object already holds the new one and
  // notify_items_altered() needs the old key to drop its entry.
  notify_altered(Alteration::create("file", old_path));
}

bool Tombstone::matches(const Glib::RefPtr<Gio::File>& file, int64_t filesize,
                        const std::optional<std::string>& md5) const {
  return row_.filesize == filesize && none_if_empty(row_.md5) == none_if_empty(md5) && get_file()->equal(file);
}

TombstoneSourceCollection::TombstoneSourceCollection()
    : DatabaseSourceCollection("Tombstones", [](const DataSource& source) {
        return static_cast<const Tombstone&>(source).get_tombstone_id().id;
      }) {}

// Before init() this creates an empty collection, which init() later replaces; a copied pointer
// would then still hold the earlier one.
const std::shared_ptr<TombstoneSourceCollection>& TombstoneSourceCollection::global() {
  if (!global_collection()) global_collection() = std::make_shared<TombstoneSourceCollection>();
  return global_collection();
}

std::shared_ptr<Tombstone> TombstoneSourceCollection::locate(const Glib::RefPtr<Gio::File>& file) const {
  auto found = by_file_.find(file->get_path());
  return found == by_file_.end() ? nullptr : found->second;
}

void TombstoneSourceCollection::resurrect(const std::shared_ptr<Tombstone>& tombstone) {
  auto marker = mark(tombstone);
  destroy_marked(*marker, false);
}

void TombstoneSourceCollection::resurrect_many(const std::vector<std::shared_ptr<Tombstone>>& tombstones) {
  auto marker = start_marking();
  for (auto& tombstone : tombstones) marker->mark(tombstone);
  // Glib errors are caught inside destroy_in_transaction(), so the thaw below still follows a
  // database failure.
  freeze_notifications();
  destroy_in_transaction(*marker);
  thaw_notifications();
}

void TombstoneSourceCollection::destroy_in_transaction(Marker& marker) {
  try {
    DatabaseTable::begin_transaction();
    destroy_marked(marker, false);
    DatabaseTable::commit_transaction();
  } catch (const Glib::Error& error) {
    TransactionController::report_error(error);
  }
}

void TombstoneSourceCollection::launch_scan(KnownInfo known, const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  Halcyra::spawn(async_scan(std::move(known), cancellable), "TombstoneSourceCollection.async_scan");
}

// Both parameters are taken by value, since the coroutine suspends and may outlive the caller's
// arguments.
Halcyra::Task<void> TombstoneSourceCollection::async_scan(KnownInfo known, Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto marker = start_marking();
  // The loop walks its own list, so the collection may change while the scan is suspended.
  DataObjectList all = get_all();
  for (auto& object : all) {
    auto tombstone = std::static_pointer_cast<Tombstone>(object);
    auto file = tombstone->get_file();
    Glib::RefPtr<Gio::FileInfo> info = known ? known(file) : Glib::RefPtr<Gio::FileInfo>();
    bool missing = false;
    if (!info) {
      Halcyra::GioAwaiter::CxxStart query = [&](const Gio::SlotAsyncReady& slot) {
        // Symlinks are not followed, so a link whose target is gone still counts as a present
        // file.
        if (cancellable)
          file->query_info_async(slot, cancellable, "standard::name", Gio::FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
                                 QUERY_PRIORITY);
        else
          file->query_info_async(slot, "standard::name", Gio::FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
                                 QUERY_PRIORITY);
      };
      auto result = co_await Halcyra::gio(std::move(query), QUERY_PRIORITY);
      try {
        info = file->query_info_finish(result);
      } catch (const Gio::Error& error) {
        // Leaves the loop but not the function: tombstones marked before the cancellation are
        // still removed below.
        if (error.code() == Gio::Error::CANCELLED) break;
        if (error.code() == Gio::Error::NOT_FOUND) {
          missing = true;
        } else {
          // Not knowing is no proof the file is gone: it keeps its tombstone.
          HLOG_WARNING("Unable to check for existence of tombstoned file %s: %s", file->get_path().c_str(),
                       error.what().c_str());
        }
      } catch (const Glib::Error& error) {
        HLOG_WARNING("Unable to check for existence of tombstoned file %s: %s", file->get_path().c_str(),
                     error.what().c_str());
      }
    }
    // The tombstone may have left the collection during the query, for instance by being entombed
    // again, so membership is checked before marking.
    if (missing && contains(*tombstone)) marker->mark(tombstone);
    // Gives the main loop a turn after each file, even when `known` answers and no query suspends
    // the scan.
    co_await Halcyra::idle(G_PRIORITY_DEFAULT_IDLE);
  }
  if (marker->get_count() > 0) {
    HLOG_DEBUG("Resurrecting %d tombstones with no backing file", marker->get_count());
    destroy_in_transaction(*marker);
  }
}

bool TombstoneSourceCollection::holds_type_of_source(const DataSource& source) const {
  return dynamic_cast<const Tombstone*>(&source) != nullptr;
}

// The index is updated before the base class is told, so whatever runs from there already finds
// the new state.
void TombstoneSourceCollection::notify_contents_altered(const DataObjectList* added, const DataObjectList* removed) {
  if (added)
    for (auto& object : *added) {
      auto tombstone = std::static_pointer_cast<Tombstone>(object);
      by_file_[tombstone->get_file()->get_path()] = tombstone;
    }
  if (removed)
    for (auto& object : *removed) {
      auto tombstone = std::static_pointer_cast<Tombstone>(object);
      auto found = by_file_.find(tombstone->get_file()->get_path());
      // Erases only this object's own entry; a newer tombstone that has taken over the path stays
      // indexed.
      if (found != by_file_.end() && found->second == tombstone) by_file_.erase(found);
    }
  DatabaseSourceCollection::notify_contents_altered(added, removed);
}

void TombstoneSourceCollection::notify_items_altered(const AlterationMap& items) {
  for (auto& [object, alteration] : items) {
    auto details = alteration->get_details("file");
    if (!details || details->empty()) continue;
    auto tombstone = std::static_pointer_cast<Tombstone>(object);
    // For a move from old.jpg to new.jpg, front() is the old.jpg path: that entry goes, and the
    // object is indexed under new.jpg.
    auto found = by_file_.find(details->front());
    if (found != by_file_.end() && found->second == tombstone) by_file_.erase(found);
    by_file_[tombstone->get_file()->get_path()] = tombstone;
  }
  DatabaseSourceCollection::notify_items_altered(items);
}
