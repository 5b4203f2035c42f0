/*
 * Keeps the files of one folder in memory, reads them in batches between turns of the main loop,
 * and follows later changes through a monitor. from_gfile shares one object per location through a
 * cache of weak references. init starts a load or a replay as a coroutine; both report through
 * report_loaded and end in finish_loading. Monitor events wait in events_ during a load and are
 * then applied one by one. Loads, replays and thumbnail passes hold just a weak reference while
 * they wait, and relock tells them when to stop.
 */
#include "platform/files-core/core/gof-directory-async.h"

#include <algorithm>

#include "common/awaiters.h"
#include "common/log.h"
#include "platform/files-core/core/gof-preferences.h"

namespace GOF {
namespace {

// raw tells whose entry this is, even in the owner's destructor, where weak has already expired.
// It is compared but never dereferenced.
struct CacheEntry {
  DirectoryAsync* raw;
  std::weak_ptr<DirectoryAsync> weak;
};
// Hash and equality go by location, not by pointer, so two GFile objects for the same place find
// the same entry.
struct GFileHash {
  size_t operator()(GFile* f) const { return g_file_hash(f); }
};
struct GFileEqual {
  bool operator()(GFile* a, GFile* b) const { return g_file_equal(a, b); }
};
// Keys are the directories' own locations, alive as long as the entries.
std::unordered_map<GFile*, CacheEntry, GFileHash, GFileEqual>& cache() {
  // Never deleted, so a directory destroyed while the process exits can still take out its entry.
  static auto* c = new std::unordered_map<GFile*, CacheEntry, GFileHash, GFileEqual>();
  return *c;
}

// A GError owned for the length of a scope.
struct ErrorHolder {
  GError* error = nullptr;
  ~ErrorHolder() {
    if (error) g_error_free(error);
  }
  bool cancelled() const { return error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }
};

// How long the reports of a loaded batch may hold the main loop at a time.
constexpr gint64 kReportSliceUs = 8000;

// Lets a yield of the load look at the object again without keeping it alive across the wait.
template <class T>
std::shared_ptr<T> relock(const std::weak_ptr<T>& weak, const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  // Checked before the lock: a cancelled run must stop even if the object lives on, since a newer
  // run may already be working on it.
  if (cancellable && cancellable->is_cancelled()) return {};
  return weak.lock();
}

}  // namespace

// Needs a non-null location, which from_gfile ensures. No load starts here; that is left to init.
DirectoryAsync::DirectoryAsync(const Glib::RefPtr<Gio::File>& location)
    : location_(location),
      uri_(location->get_uri()),
      scheme_(location->get_uri_scheme()),
      file_(File::get(location)) {
  is_local_ = location->is_native() || scheme_ == "file";
}

DirectoryAsync::~DirectoryAsync() {
  // Coroutines still waiting would find the weak reference expired anyway; cancelling also ends
  // the Gio calls they wait for.
  if (load_cancellable_) load_cancellable_->cancel();
  if (thumbs_cancellable_) thumbs_cancellable_->cancel();
  if (update_cancellable_) update_cancellable_->cancel();
  // The handler is bound to this object, so it must not be called once the object is gone.
  monitor_connection_.disconnect();
  if (monitor_) monitor_->cancel();
  auto& c = cache();
  auto it = c.find(location_->gobj());
  // After a purge a newer object may hold the entry for this location, so only the object's own
  // entry is erased. It has to go before location_ does, because the key points to it.
  if (it != c.end() && it->second.raw == this) c.erase(it);
}

std::shared_ptr<DirectoryAsync> DirectoryAsync::cache_lookup(const Glib::RefPtr<Gio::File>& location) {
  if (!location) return {};
  auto& c = cache();
  auto it = c.find(location->gobj());
  return it == c.end() ? nullptr : it->second.weak.lock();
}

std::shared_ptr<DirectoryAsync> DirectoryAsync::from_gfile(const Glib::RefPtr<Gio::File>& location) {
  if (!location) return {};
  if (auto live = cache_lookup(location)) return live;
  std::shared_ptr<DirectoryAsync> dir(new DirectoryAsync(location));
  // The key is the object's own location, not the caller's, whose GFile may be freed while the
  // entry is still there.
  cache()[dir->location_->gobj()] = CacheEntry{dir.get(), dir};
  return dir;
}

std::shared_ptr<DirectoryAsync> DirectoryAsync::from_file(const Glib::RefPtr<File>& file) {
  return file ? from_gfile(file->get_location()) : nullptr;
}

// Those who hold the object keep it; the next from_gfile for the location makes a new one. An
// object whose entry has been replaced by a newer one gets false and changes nothing.
bool DirectoryAsync::purge_dir_from_cache(const std::shared_ptr<DirectoryAsync>& dir) {
  if (!dir) return false;
  auto& c = cache();
  auto it = c.find(dir->location_->gobj());
  if (it == c.end() || it->second.raw != dir.get()) return false;
  c.erase(it);
  return true;
}

bool DirectoryAsync::shown(const Glib::RefPtr<File>& file) const {
  return !file->is_hidden() || Preferences::get_default()->get_show_hidden_files();
}

size_t DirectoryAsync::displayed_count() const {
  if (Preferences::get_default()->get_show_hidden_files()) return files_.size();
  return static_cast<size_t>(
      std::count_if(files_.begin(), files_.end(), [](const auto& kv) { return !kv.second->is_hidden(); }));
}

// Stops at the first visible file, where displayed_count would go through the whole folder.
bool DirectoryAsync::shows_any() const {
  if (Preferences::get_default()->get_show_hidden_files()) return !files_.empty();
  return std::any_of(files_.begin(), files_.end(), [](const auto& kv) { return !kv.second->is_hidden(); });
}

// Returns a snapshot of references, hidden files included. The coroutines walk such a copy because
// files_ may change while they wait.
std::vector<Glib::RefPtr<File>> DirectoryAsync::get_files() const {
  std::vector<Glib::RefPtr<File>> out;
  out.reserve(files_.size());
  for (const auto& kv : files_) out.push_back(kv.second);
  return out;
}

std::vector<Glib::RefPtr<File>> DirectoryAsync::get_sorted_dirs() const {
  std::vector<Glib::RefPtr<File>> out;
  for (const auto& kv : files_)
    if (kv.second->is_folder() && shown(kv.second)) out.push_back(kv.second);
  std::sort(out.begin(), out.end(),
            [](const auto& a, const auto& b) { return a->get_collate_key() < b->get_collate_key(); });
  return out;
}

Glib::RefPtr<File> DirectoryAsync::file_hash_lookup_location(const Glib::RefPtr<Gio::File>& location) const {
  if (!location) return {};
  auto it = files_.find(location->gobj());
  return it == files_.end() ? Glib::RefPtr<File>() : it->second;
}

bool DirectoryAsync::get_can_open_files() const {
  static const char* const kSchemes[] = {"sftp", "ftp", "smb",   "dav",    "davs",
                                         "afp",  "mtp", "trash", "recent", "archive"};
  if (is_local_) return true;
  for (const char* s : kSchemes)
    if (scheme_ == s) return true;
  // For other schemes it counts whether Gio can give a local path for the location.
  return !location_->get_path().empty();
}

// Unlike the list for opening, this one has "http" and "https" but not "afp", "mtp", "trash",
// "recent" or "archive". Those can be streamed only if the location has a local path.
bool DirectoryAsync::get_can_stream_files() const {
  static const char* const kSchemes[] = {"sftp", "ftp", "smb", "dav", "davs", "http", "https"};
  if (is_local_) return true;
  for (const char* s : kSchemes)
    if (scheme_ == s) return true;
  return !location_->get_path().empty();
}

bool DirectoryAsync::get_has_trash_dirs() const {
  if (get_is_trash()) return false;
  // A file system without a trash (a tmpfs, say) is known by its items.
  if (items_can_trash_) return *items_can_trash_;
  // A guess until a load has met an item that carries the attribute; for an empty folder it stays
  // the answer.
  return is_local_ || !location_->get_path().empty();
}

void DirectoryAsync::notify_icon_changed(const Glib::RefPtr<File>& file) {
  if (file && files_.count(file->get_location()->gobj()) && shown(file)) icon_changed_.emit(file);
}

bool DirectoryAsync::has_parent() const { return location_->has_parent(); }

Glib::RefPtr<Gio::File> DirectoryAsync::get_parent() const { return location_->get_parent(); }

// What happens depends on the state: a running load is joined, a loaded folder is replayed from
// memory, and otherwise the folder is read. The state becomes LOADING before the coroutine is
// spawned, so a second call joins the run instead of starting another.
void DirectoryAsync::init(FileLoadedFunc on_file) {
  switch (state_) {
    case State::LOADING:
      if (on_file) {
        // Catch the newcomer up with what has loaded so far, then let it follow the load.
        auto weak = weak_from_this();
        // The lambda takes its data as parameters, which live in the coroutine's frame. Captures
        // would die with the lambda at the end of this statement.
        Halcyra::spawn(
            [](std::weak_ptr<DirectoryAsync> weak, FileLoadedFunc cb) -> Halcyra::Task<void> {
              // After this wait the body runs through without another, so no file can be loaded
              // unseen between the catch-up and the entry in callbacks_. If the load ended during
              // the wait, the callback gets the files but is not stored.
              co_await Halcyra::idle(G_PRIORITY_DEFAULT);
              auto self = weak.lock();
              if (!self) co_return;
              for (const auto& kv : self->files_)
                if (self->shown(kv.second)) cb(kv.second);
              if (self->state_ == State::LOADING) self->callbacks_.push_back(std::move(cb));
            }(weak, std::move(on_file)),
            "directory catch-up");
      }
      return;
    case State::LOADED:
      if (on_file) callbacks_.push_back(std::move(on_file));
      state_ = State::LOADING;
      // Tells cancel that files_ is complete and must be kept.
      replaying_ = true;
      load_cancellable_ = Gio::Cancellable::create();
      Halcyra::spawn(replay(weak_from_this(), load_cancellable_), "directory replay");
      return;
    case State::NOT_LOADED:
    case State::FAILED:
      if (on_file) callbacks_.push_back(std::move(on_file));
      state_ = State::LOADING;
      // Clears the verdict of an earlier failed load, so that a retry does not show old errors.
      can_load_ = true;
      permission_denied_ = false;
      exists_ = true;
      network_available_ = true;
      error_message_.clear();
      load_cancellable_ = Gio::Cancellable::create();
      // Started before the folder is read, so a change made during the load is queued instead of
      // missed. The state must already be LOADING, or on_monitor_event would drop the event.
      start_monitor();
      Halcyra::spawn(load(weak_from_this(), load_cancellable_), "directory load");
      return;
  }
}

// Stops loading, thumbnails and updates, and forgets the callbacks. done_loading_ is not emitted,
// so nobody should wait for it after a cancel.
void DirectoryAsync::cancel() {
  if (load_cancellable_) load_cancellable_->cancel();
  load_cancellable_.reset();
  cancel_thumbnailing();
  if (update_cancellable_) update_cancellable_->cancel();
  callbacks_.clear();
  if (state_ != State::LOADING) return;
  if (replaying_) {
    // A replay cut short leaves every file in place.
    replaying_ = false;
    state_ = State::LOADED;
    return;
  }
  // A first load cut short holds only part of the folder.
  state_ = State::NOT_LOADED;
  // The next load reads the folder afresh, so neither the partial list nor the queued events are
  // needed.
  files_.clear();
  events_.clear();
}

void DirectoryAsync::reload() {
  cancel();
  // Listeners get no file_deleted_ for these files; they have to clear their own lists.
  files_.clear();
  events_.clear();
  items_can_trash_.reset();
  // Needed because cancel leaves a loaded folder LOADED, and init would then replay the list that
  // was just emptied.
  state_ = State::NOT_LOADED;
  init();
}

// Hidden files stay in files_ but are not reported while the preference hides them. The signal
// reaches the lasting listeners, callbacks_ those who passed a function to init for this run.
void DirectoryAsync::report_loaded(const Glib::RefPtr<File>& file) {
  if (!shown(file)) return;
  file_loaded_.emit(file);
  for (auto& cb : callbacks_) cb(file);
}

// State, callbacks and cancellable are settled before the signal, so a done_loading_ handler sees
// the final state and may call init again. Events queued during the load are taken up last, unless
// such a handler has started a new load.
void DirectoryAsync::finish_loading(State state) {
  state_ = state;
  replaying_ = false;
  callbacks_.clear();
  load_cancellable_.reset();
  done_loading_.emit();
  maybe_process_events();
}

Halcyra::Task<void> DirectoryAsync::load(std::weak_ptr<DirectoryAsync> weak,
                                         Glib::RefPtr<Gio::Cancellable> cancellable) {
  // The reference held here keeps gfile valid across the waits, even if the directory object goes
  // away. self is confined to short blocks for the same reason: it must not outlive them.
  Glib::RefPtr<Gio::File> location;
  int batch = 0;
  {
    auto self = relock(weak, cancellable);
    if (!self) co_return;
    location = self->location_;
    batch = self->batch_size_;
  }
  GFile* gfile = location->gobj();

  // The folder's own information first: its sort order, and whether it is a folder at all.
  {
    static const std::string attributes = std::string(File::GIO_DEFAULT_ATTRIBUTES) +
                                          ",metadata::vindle-sort-column-id,metadata::vindle-sort-reversed";
    auto pending = Halcyra::gio_c([&](GAsyncReadyCallback cb, gpointer data) {
      g_file_query_info_async(gfile, attributes.c_str(), G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT,
                              cancellable->gobj(), cb, data);
    });
    auto res = co_await pending;
    ErrorHolder err;
    GFileInfo* info = g_file_query_info_finish(gfile, res->gobj(), &err.error);
    // Returns without touching the state, which cancel has already set.
    if (err.cancelled()) co_return;
    auto self = relock(weak, cancellable);
    if (!self) {
      // The finish call handed over a reference, and no wrapper has taken it yet.
      if (info) g_object_unref(info);
      co_return;
    }
    // If this query failed, loading still goes on; the listing below decides whether the folder
    // counts as failed.
    if (info) self->file_->update(Glib::wrap(info));
  }

  // Whether the items can go to a trash is one answer for the whole folder.
  static const std::string listed = std::string(File::GIO_DEFAULT_ATTRIBUTES) + "," G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH;
  auto pending = Halcyra::gio_c([&](GAsyncReadyCallback cb, gpointer data) {
    g_file_enumerate_children_async(gfile, listed.c_str(), G_FILE_QUERY_INFO_NONE,
                                    G_PRIORITY_DEFAULT, cancellable->gobj(), cb, data);
  });
  auto res = co_await pending;
  ErrorHolder err;
  GFileEnumerator* enumerator = g_file_enumerate_children_finish(gfile, res->gobj(), &err.error);
  if (err.cancelled()) co_return;
  if (!enumerator) {
    bool remote = false;
    {
      auto self = relock(weak, cancellable);
      if (!self) co_return;
      self->can_load_ = false;
      if (g_error_matches(err.error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED)) {
        self->permission_denied_ = true;
        self->error_message_ = "permission denied";
      } else {
        if (g_error_matches(err.error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND)) self->exists_ = false;
        self->error_message_ = err.error ? err.error->message : "cannot read the folder";
      }
      // "Not found" and "permission denied" are clear answers, so the network and the mount are
      // looked into only for other errors on remote folders.
      remote = !self->is_local_ && self->exists_ && !self->permission_denied_;
      if (remote)
        self->network_available_ = g_network_monitor_get_network_available(g_network_monitor_get_default());
    }
    // A remote folder that exists but cannot be listed: on a mount whose server went away, or never
    // mounted at all.
    bool mounted = true;
    if (remote) {
      auto pending = Halcyra::gio_c([&](GAsyncReadyCallback cb, gpointer data) {
        g_file_find_enclosing_mount_async(gfile, G_PRIORITY_DEFAULT, cancellable->gobj(), cb, data);
      });
      auto found = co_await pending;
      ErrorHolder mount_err;
      GMount* mount = g_file_find_enclosing_mount_finish(gfile, found->gobj(), &mount_err.error);
      if (mount_err.cancelled()) co_return;
      // Any failure to find a mount, other than cancelling, counts as not mounted. Folders that
      // skip this step keep true.
      mounted = mount != nullptr;
      if (mount) g_object_unref(mount);
    }
    auto self = relock(weak, cancellable);
    if (!self) co_return;
    // Set before finish_loading, whose signal is the moment listeners look at the outcome.
    self->file_->is_mounted = mounted;
    HLOG_DEBUG("cannot load %s: %s", self->uri_.c_str(), self->error_message_.c_str());
    self->finish_loading(State::FAILED);
    co_return;
  }

  // From here on the enumerator is owned by this function, so the loop is left by break, not
  // co_return, to reach the close and unref at the end.
  for (;;) {
    auto pending = Halcyra::gio_c([&](GAsyncReadyCallback cb, gpointer data) {
      g_file_enumerator_next_files_async(enumerator, batch, G_PRIORITY_DEFAULT, cancellable->gobj(), cb,
                                         data);
    });
    auto next = co_await pending;
    ErrorHolder next_err;
    GList* infos = g_file_enumerator_next_files_finish(enumerator, next->gobj(), &next_err.error);
    auto self = relock(weak, cancellable);
    // Comes before the error check: a cancelled read also returns an error, and must not be logged
    // or end the load as LOADED.
    if (!self) {
      g_list_free_full(infos, g_object_unref);
      break;
    }
    if (next_err.error) {
      // Files already read stay; the folder counts as loaded with what could be read.
      HLOG_WARNING("error reading %s: %s", self->uri_.c_str(), next_err.error->message);
      self->finish_loading(State::LOADED);
      break;
    }
    // An empty list without an error marks the end of the folder.
    if (!infos) {
      self->finish_loading(State::LOADED);
      break;
    }
    // A batch is reported in slices of a few milliseconds each, with the main loop let in between:
    // what the listeners do per file (the views' rows) would otherwise hold it for the whole batch.
    bool gone = false;
    gint64 slice_end = g_get_monotonic_time() + kReportSliceUs;
    GList* l = infos;
    for (int n = 1; l; l = l->next, ++n) {
      auto* info = static_cast<GFileInfo*>(l->data);
      // The wrapper made below takes over the reference. Clearing the slot keeps the clean-up
      // after the loop from releasing it a second time.
      l->data = nullptr;
      // The first item that carries the attribute answers for the folder; later ones are not
      // asked.
      if (!self->items_can_trash_ && g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH))
        self->items_can_trash_ = g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH);
      // Needs info, so it comes before update is given the wrapped object.
      auto child = Glib::wrap(g_file_enumerator_get_child(enumerator, info));
      auto file = File::get(child);
      file->update(Glib::wrap(info));
      // Keyed by the file's own location, which the stored file holds, and not by child, which
      // goes away after this pass.
      self->files_[file->get_location()->gobj()] = file;
      self->report_loaded(file);
      // The clock is read only at every 32nd file, and a pause follows only if the 8 ms are used
      // up. The last file of a batch skips it, since the next read waits anyway.
      if (!l->next || n % 32 != 0 || g_get_monotonic_time() < slice_end) continue;
      // Dropped for the wait, so the directory can be destroyed meanwhile; its destructor then
      // cancels this load and relock returns null.
      self.reset();
      co_await Halcyra::idle(G_PRIORITY_DEFAULT);
      self = relock(weak, cancellable);
      if (!self) {
        gone = true;
        break;
      }
      slice_end = g_get_monotonic_time() + kReportSliceUs;
    }
    // What a cut-short load has not reported yet is still owned here.
    g_list_free_full(infos, [](gpointer info) {
      if (info) g_object_unref(info);
    });
    if (gone) break;
  }
  g_file_enumerator_close(enumerator, nullptr, nullptr);
  g_object_unref(enumerator);
}

Halcyra::Task<void> DirectoryAsync::replay(std::weak_ptr<DirectoryAsync> weak,
                                           Glib::RefPtr<Gio::Cancellable> cancellable) {
  std::vector<Glib::RefPtr<File>> files;
  size_t batch = 0;
  {
    auto self = relock(weak, cancellable);
    if (!self) co_return;
    files = self->get_files();
    batch = static_cast<size_t>(self->batch_size_);
  }
  // "i == 0" lets an empty folder through once, so finish_loading is still reached. With 5 files
  // and batches of 2 the passes start at 0, 2 and 4, and the last one finishes because 4 + 2 >= 5.
  // The batch size must be above zero, or i would not advance.
  for (size_t i = 0; i < files.size() || i == 0; i += batch) {
    co_await Halcyra::idle(G_PRIORITY_DEFAULT);
    auto self = relock(weak, cancellable);
    if (!self) co_return;
    for (size_t k = i; k < std::min(files.size(), i + batch); ++k)
      // A file deleted since the snapshot was already reported as deleted.
      if (self->files_.count(files[k]->get_location()->gobj())) self->report_loaded(files[k]);
    if (i + batch >= files.size()) {
      self->finish_loading(State::LOADED);
      co_return;
    }
  }
}

// Reports one half of the files, picked by the current preference: the hidden ones when they are
// to be shown, the others when not. Only the signal is used; callbacks_ and the state are left
// alone.
void DirectoryAsync::load_hiddens() {
  const bool show = Preferences::get_default()->get_show_hidden_files();
  for (const auto& kv : get_files()) {
    if (show && !kv->is_hidden()) continue;
    if (!show && kv->is_hidden()) continue;
    file_loaded_.emit(kv);
  }
}

void DirectoryAsync::start_monitor() {
  // The monitor outlives cancel and reload, so a later load finds it running and must not connect
  // a second handler.
  if (monitor_) return;
  try {
    // With this flag a rename arrives as one event with both locations, which apply relies on,
    // instead of a deletion and a creation.
    monitor_ = location_->monitor_directory(Gio::FILE_MONITOR_WATCH_MOVES);
    monitor_connection_ =
        monitor_->signal_changed().connect(sigc::mem_fun(*this, &DirectoryAsync::on_monitor_event));
  } catch (const Glib::Error& e) {
    // Folders of some file systems cannot be watched; they are still shown.
    HLOG_DEBUG("no monitor for %s: %s", uri_.c_str(), e.what().c_str());
  }
}

void DirectoryAsync::on_monitor_event(const Glib::RefPtr<Gio::File>& file,
                                      const Glib::RefPtr<Gio::File>& other, Gio::FileMonitorEvent type) {
  // Until a load starts there is nothing to keep up to date; the load reads the folder as it is.
  if (!file || state_ == State::NOT_LOADED || state_ == State::FAILED) return;
  const bool change = type == Gio::FILE_MONITOR_EVENT_CHANGED ||
                      type == Gio::FILE_MONITOR_EVENT_CHANGES_DONE_HINT ||
                      type == Gio::FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED;
  if (change && !events_.empty()) {
    // Only the newest waiting event is compared, so the order is kept: changes to a, a, b, a leave
    // a, b, a. Nothing is lost, because the file is queried when the event is applied and an event
    // already taken out no longer absorbs new ones.
    const Event& last = events_.back();
    const bool last_change = last.type == Gio::FILE_MONITOR_EVENT_CHANGED ||
                             last.type == Gio::FILE_MONITOR_EVENT_CHANGES_DONE_HINT ||
                             last.type == Gio::FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED;
    // One query answers a burst of changes to one file.
    if (last_change && last.file->equal(file)) return;
  }
  events_.push_back(Event{type, file, other});
  maybe_process_events();
}

// Blocks are counted, so each needs its own unblock_monitor. Events keep queueing in the meantime.
void DirectoryAsync::block_monitor() { ++monitor_blocks_; }

void DirectoryAsync::unblock_monitor() {
  // A surplus unblock is ignored; a negative count would swallow the next block.
  if (monitor_blocks_ > 0) --monitor_blocks_;
  maybe_process_events();
}

// A plain flag, unlike the counted blocks: one call with false ends the freeze however often it
// was set.
void DirectoryAsync::set_freeze_update(bool frozen) {
  frozen_ = frozen;
  maybe_process_events();
}

void DirectoryAsync::maybe_process_events() {
  // Called wherever one of these obstacles may have gone. processing_ keeps a second coroutine
  // from starting, so events are applied in the order they came.
  if (processing_ || events_.empty() || monitor_blocks_ > 0 || frozen_ || state_ == State::LOADING) return;
  processing_ = true;
  Halcyra::spawn(process_events(weak_from_this()), "directory events");
}

Halcyra::Task<void> DirectoryAsync::process_events(std::weak_ptr<DirectoryAsync> weak) {
  for (;;) {
    auto self = weak.lock();
    if (!self) co_return;
    // Asked again before each event, since a block, freeze or reload may have come while the last
    // one was applied. Clearing processing_ lets maybe_process_events start a new run later.
    if (self->events_.empty() || self->monitor_blocks_ > 0 || self->frozen_ ||
        self->state_ == State::LOADING) {
      self->processing_ = false;
      co_return;
    }
    Event event = std::move(self->events_.front());
    // Taken out before the wait below, during which the queue may grow or be cleared.
    self->events_.pop_front();
    // self stays locked here because apply works on the object's members across its own waits.
    co_await self->apply(std::move(event));
  }
}

Halcyra::Task<void> DirectoryAsync::apply(Event event) {
  const bool self_event = event.file->equal(location_);
  switch (event.type) {
    case Gio::FILE_MONITOR_EVENT_CREATED:
    case Gio::FILE_MONITOR_EVENT_MOVED_IN:
    case Gio::FILE_MONITOR_EVENT_CHANGED:
    case Gio::FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
    case Gio::FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED:
      if (self_event) {
        // A change of the folder itself refreshes its own file object, not an entry in files_.
        file_->query_update();
        co_return;
      }
      co_await add_or_change(event.file);
      co_return;
    case Gio::FILE_MONITOR_EVENT_DELETED:
    case Gio::FILE_MONITOR_EVENT_MOVED_OUT:
      if (self_event) {
        // The folder itself is gone. Listeners are asked to act; nothing is reloaded from here.
        need_reload_.emit(true);
        co_return;
      }
      remove(event.file);
      co_return;
    case Gio::FILE_MONITOR_EVENT_RENAMED:
    case Gio::FILE_MONITOR_EVENT_MOVED:
      // A rename from "a" to "b" in this folder is reported as "a" deleted and "b" added; a move
      // to another folder only as the deletion.
      remove(event.file);
      if (event.other) {
        auto parent = event.other->get_parent();
        if (parent && parent->equal(location_)) co_await add_or_change(event.other);
      }
      co_return;
    case Gio::FILE_MONITOR_EVENT_UNMOUNTED:
      need_reload_.emit(true);
      co_return;
    default:
      co_return;
  }
}

// location is taken by value so that it, and gfile with it, lives in the coroutine's frame during
// the query.
Halcyra::Task<void> DirectoryAsync::add_or_change(Glib::RefPtr<Gio::File> location) {
  auto weak = weak_from_this();
  GFile* gfile = location->gobj();
  auto pending = Halcyra::gio_c([&](GAsyncReadyCallback cb, gpointer data) {
    g_file_query_info_async(gfile, File::GIO_DEFAULT_ATTRIBUTES, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT,
                            nullptr, cb, data);
  });
  auto res = co_await pending;
  ErrorHolder err;
  GFileInfo* info = g_file_query_info_finish(gfile, res->gobj(), &err.error);
  auto self = weak.lock();
  if (!self) {
    if (info) g_object_unref(info);
    co_return;
  }
  if (!info) {
    // Gone again before it could be read.
    self->remove(location);
    co_return;
  }
  // Looked up only after the wait, because files_ may have changed during the query.
  auto it = self->files_.find(gfile);
  if (it != self->files_.end()) {
    Glib::RefPtr<File> file = it->second;
    // Taken before the update, which may change whether the file is hidden. Shown before and after
    // means changed, newly shown means added, newly hidden means deleted, and hidden throughout
    // sends nothing.
    const bool was_shown = self->shown(file);
    file->update(Glib::wrap(info));
    if (self->shown(file))
      (was_shown ? self->file_changed_ : self->file_added_).emit(file);
    else if (was_shown)
      self->file_deleted_.emit(file);
    co_return;
  }
  auto file = File::get(location);
  file->update(Glib::wrap(info));
  self->files_[file->get_location()->gobj()] = file;
  if (self->shown(file)) self->file_added_.emit(file);
}

void DirectoryAsync::remove(const Glib::RefPtr<Gio::File>& location) {
  auto it = files_.find(location->gobj());
  if (it == files_.end()) return;
  // Keeps the file alive past the erase, which drops the entry's reference. The signal comes last,
  // so listeners find files_ without it. A location that is not listed sends nothing, so a
  // repeated deletion does no harm.
  Glib::RefPtr<File> file = it->second;
  files_.erase(it);
  file_deleted_.emit(file);
}

void DirectoryAsync::queue_load_thumbnails(int icon_size) {
  // A new request replaces the one under way, whose icon size may differ.
  cancel_thumbnailing();
  thumbs_cancellable_ = Gio::Cancellable::create();
  Halcyra::spawn(load_thumbnails(weak_from_this(), icon_size, thumbs_cancellable_), "directory thumbnails");
}

void DirectoryAsync::cancel_thumbnailing() {
  if (thumbs_cancellable_) thumbs_cancellable_->cancel();
  thumbs_cancellable_.reset();
}

Halcyra::Task<void> DirectoryAsync::load_thumbnails(std::weak_ptr<DirectoryAsync> weak, int icon_size,
                                                    Glib::RefPtr<Gio::Cancellable> cancellable) {
  std::vector<Glib::RefPtr<File>> files;
  {
    auto self = relock(weak, cancellable);
    if (!self) co_return;
    files = self->get_files();
  }
  // 128 still asks for the normal size, 129 for the large one.
  const bool large = icon_size > 128;
  constexpr size_t kSlice = 200;
  // As in replay, an empty folder gets one pass so that thumbs_loaded_ is still emitted. For 450
  // files the passes start at 0, 200 and 400.
  for (size_t i = 0; i < files.size() || i == 0; i += kSlice) {
    // Each slice in its own main-loop turn, so a large folder never stalls the window.
    co_await Halcyra::idle(G_PRIORITY_DEFAULT_IDLE);
    auto self = relock(weak, cancellable);
    if (!self) co_return;
    for (size_t k = i; k < std::min(files.size(), i + kSlice); ++k) {
      auto& file = files[k];
      // The query comes first, so hidden files are brought up to date too, though without a
      // signal.
      if (file->query_thumbnail_update(large) && self->shown(file)) self->icon_changed_.emit(file);
    }
    if (i + kSlice >= files.size()) {
      // Reset before the signal: a handler may queue a new pass, and its cancellable must not be
      // wiped here.
      self->thumbs_cancellable_.reset();
      self->thumbs_loaded_.emit();
      co_return;
    }
  }
}

void DirectoryAsync::update_files() {
  // Ends an earlier pass, so two of them do not query the same files side by side.
  if (update_cancellable_) update_cancellable_->cancel();
  update_cancellable_ = Gio::Cancellable::create();
  Halcyra::spawn(requery_files(weak_from_this(), update_cancellable_), "directory update");
}

Halcyra::Task<void> DirectoryAsync::requery_files(std::weak_ptr<DirectoryAsync> weak,
                                                  Glib::RefPtr<Gio::Cancellable> cancellable) {
  std::vector<Glib::RefPtr<File>> files;
  {
    auto self = relock(weak, cancellable);
    if (!self) co_return;
    files = self->get_files();
  }
  // One query at a time; each waits for the one before, and a file that cannot be read does not
  // stop the rest.
  for (auto& file : files) {
    auto self = relock(weak, cancellable);
    if (!self) co_return;
    auto location = file->get_location();
    GFile* gfile = location->gobj();
    auto pending = Halcyra::gio_c([&](GAsyncReadyCallback cb, gpointer data) {
      g_file_query_info_async(gfile, File::GIO_DEFAULT_ATTRIBUTES, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT,
                              cancellable->gobj(), cb, data);
    });
    auto res = co_await pending;
    // Let go so that relock can decide anew whether the pass goes on.
    self.reset();
    ErrorHolder err;
    GFileInfo* info = g_file_query_info_finish(gfile, res->gobj(), &err.error);
    if (err.cancelled()) co_return;
    self = relock(weak, cancellable);
    if (!self) {
      if (info) g_object_unref(info);
      co_return;
    }
    if (!info) continue;  // the monitor reports files that went away
    file->update(Glib::wrap(info));
    // The snapshot may hold a file that was removed during the query; it gets no signal after its
    // deletion.
    if (self->files_.count(gfile) && self->shown(file)) self->file_changed_.emit(file);
  }
}

// Sends the change signal without a new query. It walks a copy, so handlers may alter files_.
void DirectoryAsync::update_desktop_files() {
  for (const auto& file : get_files())
    if (file->is_desktop_file() && shown(file)) file_changed_.emit(file);
}

}  // namespace GOF
