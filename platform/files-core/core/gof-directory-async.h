#pragma once
// One folder, loaded asynchronously and kept up to date by a file monitor.
//
// There is one directory object per location while anyone holds it (from_gfile() hands out the
// live one), and it keeps the files it has loaded, so a second init() replays them from memory
// instead of reading the folder again. Loading reads the folder in batches and reports each file
// with "file-loaded", then "done-loading" once, also when the folder cannot be read. Changes made
// outside arrive as "file-added", "file-changed" and "file-deleted". Everything runs on the main loop.
#include <giomm/cancellable.h>
#include <giomm/file.h>
#include <giomm/filemonitor.h>
#include <sigc++/signal.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/task.h"
#include "platform/files-core/core/gof-file.h"

namespace GOF {

class DirectoryAsync : public std::enable_shared_from_this<DirectoryAsync> {
 public:
  enum class State { NOT_LOADED = 0, LOADING = 1, LOADED = 2, FAILED = 3 };
  using FileLoadedFunc = std::function<void(const Glib::RefPtr<File>&)>;
  using FileSignal = sigc::signal<void(const Glib::RefPtr<File>&)>;

  ~DirectoryAsync();
  DirectoryAsync(const DirectoryAsync&) = delete;
  DirectoryAsync& operator=(const DirectoryAsync&) = delete;

  // The shared directory object of `location` (created when none is alive).
  static std::shared_ptr<DirectoryAsync> from_gfile(const Glib::RefPtr<Gio::File>& location);
  static std::shared_ptr<DirectoryAsync> from_file(const Glib::RefPtr<File>& file);
  // The live directory object of `location`, or null.
  static std::shared_ptr<DirectoryAsync> cache_lookup(const Glib::RefPtr<Gio::File>& location);
  // Drops `dir` from the cache, so the next from_gfile() makes a fresh one; false when not cached.
  static bool purge_dir_from_cache(const std::shared_ptr<DirectoryAsync>& dir);

  // Starts loading, or, once loaded, reports the files it holds again; `on_file` gets each shown
  // file besides "file-loaded". A call while a load runs joins it.
  void init(FileLoadedFunc on_file = {});
  // Stops a running load (no "done-loading" follows) and thumbnail loading.
  void cancel();
  // Forgets the loaded files and loads the folder again.
  void reload();
  // After the hidden-files preference changed: reports the hidden files when they are now shown, or
  // every shown file when they are now hidden (the listener has cleared its list).
  void load_hiddens();
  // Looks up cached thumbnails of every file at `icon_size`; "icon-changed" for each file whose
  // thumbnail changed, "thumbs-loaded" at the end.
  void queue_load_thumbnails(int icon_size);
  void cancel_thumbnailing();
  // Queries every file again and reports each as changed.
  void update_files();
  // Reports desktop entries as changed (their names and icons follow a preference).
  void update_desktop_files();

  // Outside changes wait while the monitor is blocked or updates are frozen, and are applied when
  // both are lifted.
  void block_monitor();
  void unblock_monitor();
  void set_freeze_update(bool frozen);

  const Glib::RefPtr<Gio::File>& get_location() const { return location_; }
  const std::string& get_uri() const { return uri_; }
  // The folder's own file object.
  const Glib::RefPtr<File>& get_file() const { return file_; }
  State get_state() const { return state_; }
  bool is_loading() const { return state_ == State::LOADING; }
  bool is_loaded() const { return state_ == State::LOADED; }
  // Loaded and nothing to show.
  // Without counting: a view asks at each draw.
  bool is_empty() const { return state_ == State::LOADED && !shows_any(); }
  // False once a load failed (missing folder, no permission, not a folder).
  bool get_can_load() const { return can_load_; }
  bool get_permission_denied() const { return permission_denied_; }
  bool get_exists() const { return exists_; }
  // False when a remote folder failed to load while the network was down.
  bool get_network_available() const { return network_available_; }
  // The message of the failed load; "permission denied" for a folder that may not be read.
  const std::string& get_error_message() const { return error_message_; }
  const std::string& get_scheme() const { return scheme_; }
  bool get_is_local() const { return is_local_; }
  bool get_is_trash() const { return scheme_ == "trash"; }
  bool get_is_recent() const { return scheme_ == "recent"; }
  bool get_can_open_files() const;
  bool get_can_stream_files() const;
  bool get_has_trash_dirs() const;
  bool has_parent() const;
  Glib::RefPtr<Gio::File> get_parent() const;

  // Files held, shown under the hidden-files preference, and all of them.
  size_t displayed_count() const;
  bool shows_any() const;
  size_t files_count() const { return files_.size(); }
  std::vector<Glib::RefPtr<File>> get_files() const;
  // The sub-folders, in the file manager's name order.
  std::vector<Glib::RefPtr<File>> get_sorted_dirs() const;
  // The loaded file of `location`, or null.
  Glib::RefPtr<File> file_hash_lookup_location(const Glib::RefPtr<Gio::File>& location) const;

  // Number of files asked for at once while loading.
  void set_batch_size(int n) { batch_size_ = n > 0 ? n : 1; }

  FileSignal& signal_file_loaded() { return file_loaded_; }
  sigc::signal<void()>& signal_done_loading() { return done_loading_; }
  FileSignal& signal_file_added() { return file_added_; }
  FileSignal& signal_file_changed() { return file_changed_; }
  FileSignal& signal_file_deleted() { return file_deleted_; }
  FileSignal& signal_icon_changed() { return icon_changed_; }
  // Tells the listeners that a file of the folder has a new icon to draw (its thumbnail came, say).
  void notify_icon_changed(const Glib::RefPtr<File>& file);
  sigc::signal<void()>& signal_thumbs_loaded() { return thumbs_loaded_; }
  sigc::signal<void(bool)>& signal_need_reload() { return need_reload_; }

 private:
  struct Event {
    Gio::FileMonitorEvent type;
    Glib::RefPtr<Gio::File> file;
    Glib::RefPtr<Gio::File> other;
  };
  struct GFileHash {
    size_t operator()(GFile* f) const { return g_file_hash(f); }
  };
  struct GFileEqual {
    bool operator()(GFile* a, GFile* b) const { return g_file_equal(a, b); }
  };

  explicit DirectoryAsync(const Glib::RefPtr<Gio::File>& location);

  static Halcyra::Task<void> load(std::weak_ptr<DirectoryAsync> weak,
                                  Glib::RefPtr<Gio::Cancellable> cancellable);
  static Halcyra::Task<void> replay(std::weak_ptr<DirectoryAsync> weak,
                                    Glib::RefPtr<Gio::Cancellable> cancellable);
  static Halcyra::Task<void> process_events(std::weak_ptr<DirectoryAsync> weak);
  static Halcyra::Task<void> load_thumbnails(std::weak_ptr<DirectoryAsync> weak, int icon_size,
                                             Glib::RefPtr<Gio::Cancellable> cancellable);
  static Halcyra::Task<void> requery_files(std::weak_ptr<DirectoryAsync> weak,
                                           Glib::RefPtr<Gio::Cancellable> cancellable);

  bool shown(const Glib::RefPtr<File>& file) const;
  void report_loaded(const Glib::RefPtr<File>& file);
  void finish_loading(State state);
  void start_monitor();
  void on_monitor_event(const Glib::RefPtr<Gio::File>& file, const Glib::RefPtr<Gio::File>& other,
                        Gio::FileMonitorEvent type);
  void maybe_process_events();
  Halcyra::Task<void> apply(Event event);
  Halcyra::Task<void> add_or_change(Glib::RefPtr<Gio::File> location);
  void remove(const Glib::RefPtr<Gio::File>& location);

  Glib::RefPtr<Gio::File> location_;
  std::string uri_;
  std::string scheme_;
  Glib::RefPtr<File> file_;
  State state_ = State::NOT_LOADED;
  bool can_load_ = true;
  bool permission_denied_ = false;
  bool exists_ = true;
  bool network_available_ = true;
  bool is_local_ = false;
  std::string error_message_;
  int batch_size_ = 1000;
  // Whether the folder's items can go to a trash, as the load found (unknown for an empty folder).
  std::optional<bool> items_can_trash_;

  std::unordered_map<GFile*, Glib::RefPtr<File>, GFileHash, GFileEqual> files_;
  std::vector<FileLoadedFunc> callbacks_;
  Glib::RefPtr<Gio::Cancellable> load_cancellable_;
  Glib::RefPtr<Gio::Cancellable> thumbs_cancellable_;
  Glib::RefPtr<Gio::Cancellable> update_cancellable_;

  Glib::RefPtr<Gio::FileMonitor> monitor_;
  sigc::connection monitor_connection_;
  std::deque<Event> events_;
  bool processing_ = false;
  bool replaying_ = false;
  int monitor_blocks_ = 0;
  bool frozen_ = false;

  FileSignal file_loaded_, file_added_, file_changed_, file_deleted_, icon_changed_;
  sigc::signal<void()> done_loading_, thumbs_loaded_;
  sigc::signal<void(bool)> need_reload_;
};

}  // namespace GOF
