#pragma once
// Watches one folder (and, when recursive, the tree below it). Discovery walks the tree once on the
// main loop and announces every directory and file with its attributes; runtime monitoring keeps one
// platform monitor per explored directory and turns its raw events into coalesced notifications:
// created, moved, altered, alteration completed, attributes altered and deleted. A deletion waits up
// to 750 ms for a creation of the same file, which turns the pair into one move.
//
// Every notification passes through a virtual operation before its signal goes out, so a subclass can
// act first; an override that wants the signal calls the base. The discovery signals also run a
// class handler (on_...) after the connected slots, as a run-last default handler would.
//
// Main loop only. Construct, connect, start_discovery(); close() when done.
#include <giomm/cancellable.h>
#include <giomm/file.h>
#include <giomm/filemonitor.h>
#include <giomm/fileinfo.h>
#include <sigc++/signal.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/connections.h"
#include "common/task.h"
#include "photos/threads/clock.h"

class DirectoryMonitor : public std::enable_shared_from_this<DirectoryMonitor> {
 public:
  using FileRef = Glib::RefPtr<Gio::File>;
  using InfoRef = Glib::RefPtr<Gio::FileInfo>;

  enum class FType { FILE = 0, DIRECTORY = 1, UNSUPPORTED = 2 };

  static constexpr const char* SUPPLIED_ATTRIBUTES = "standard::*,time::*,id::file,id::filesystem,etag::value";
  static constexpr int DEFAULT_PRIORITY = 300;
  static constexpr int MAX_EXPLORATION_DIRS = 5;
  // A deletion is held this long for a creation that would make it a move, checked at every sweep.
  static constexpr uint64_t DELETED_EXPIRATION_MSEC = 500;
  static constexpr unsigned DELETED_SWEEP_MSEC = 250;

  // `clock` times the hold of deletions (the main loop's when null).
  static std::shared_ptr<DirectoryMonitor> create(const FileRef& root, bool recursive, bool monitoring,
                                                  std::shared_ptr<Clock> clock = {});
  virtual ~DirectoryMonitor();
  DirectoryMonitor(const DirectoryMonitor&) = delete;
  DirectoryMonitor& operator=(const DirectoryMonitor&) = delete;

  // Once only; a second call is a programming error.
  void start_discovery();

  FileRef get_root() const { return root_; }
  // A strict descendant of the root.
  bool is_in_root(const FileRef& file) const;
  bool is_recursive() const { return recursive_; }
  bool is_monitoring() const { return monitoring_; }
  bool has_started() const { return started_; }
  bool is_discovering() const { return discovering_; }
  // Platform events received and not yet delivered (a held deletion among them).
  size_t get_pending_event_count() const { return queue_.size(); }
  // Of those, the ones ready to be delivered and held back by an earlier one.
  size_t get_ready_event_count() const;

  // The attributes known for that location, or null.
  InfoRef get_file_info(const FileRef& file) const;
  // Every file and directory known.
  std::vector<FileRef> get_files() const;
  // The attributes known for the file, also when it is reached under another path than the one
  // discovered (the same platform file ID); null when unknown.
  InfoRef query_file_info(const FileRef& file);

  static FType get_ftype(const InfoRef& info);
  // False for a symbolic link to anything but a directory.
  static bool is_file_symlink_supported(const InfoRef& info);
  static bool holds_its_id_still(const FileRef& holder, const InfoRef& info);

  virtual void close();

  // Notifications: each default emits its signal.
  virtual void notify_root_deleted(const FileRef& root);
  virtual void notify_root_moved(const FileRef& old_root, const FileRef& new_root, const InfoRef& new_root_info);
  virtual void notify_discovery_started();
  virtual void internal_notify_file_discovered(const FileRef& file, const InfoRef& info);
  virtual void notify_file_discovered(const FileRef& file, const InfoRef& info);
  virtual void internal_notify_directory_discovered(const FileRef& dir, const InfoRef& info);
  virtual void notify_directory_discovered(const FileRef& dir, const InfoRef& info);
  virtual void notify_discovery_failed(const std::string& reason);
  virtual void notify_discovery_completed();
  virtual void notify_file_created(const FileRef& file, const InfoRef& info);
  virtual void notify_file_moved(const FileRef& old_file, const FileRef& new_file, const InfoRef& new_info);
  virtual void notify_file_altered(const FileRef& file);
  virtual void notify_file_alteration_completed(const FileRef& file, const InfoRef& info);
  virtual void notify_file_attributes_altered(const FileRef& file);
  virtual void notify_file_deleted(const FileRef& file);
  virtual void notify_directory_created(const FileRef& dir, const InfoRef& info);
  virtual void notify_directory_moved(const FileRef& old_dir, const FileRef& new_dir, const InfoRef& new_info);
  virtual void notify_directory_altered(const FileRef& dir);
  virtual void notify_directory_alteration_completed(const FileRef& dir, const InfoRef& info);
  virtual void notify_directory_attributes_altered(const FileRef& dir);
  virtual void notify_directory_deleted(const FileRef& dir);
  virtual void notify_closed();

  using FileSignal = sigc::signal<void(const FileRef&)>;
  using FileInfoSignal = sigc::signal<void(const FileRef&, const InfoRef&)>;
  using MovedSignal = sigc::signal<void(const FileRef&, const FileRef&, const InfoRef&)>;
  MovedSignal& signal_root_moved() { return root_moved_; }
  FileSignal& signal_root_deleted() { return root_deleted_; }
  sigc::signal<void()>& signal_discovery_started() { return discovery_started_; }
  FileInfoSignal& signal_file_discovered() { return file_discovered_; }
  FileInfoSignal& signal_directory_discovered() { return directory_discovered_; }
  sigc::signal<void(const std::string&)>& signal_discovery_failed() { return discovery_failed_; }
  sigc::signal<void()>& signal_discovery_completed() { return discovery_completed_; }
  FileInfoSignal& signal_file_created() { return file_created_; }
  MovedSignal& signal_file_moved() { return file_moved_; }
  FileSignal& signal_file_altered() { return file_altered_; }
  FileInfoSignal& signal_file_alteration_completed() { return file_alteration_completed_; }
  FileSignal& signal_file_attributes_altered() { return file_attributes_altered_; }
  FileSignal& signal_file_deleted() { return file_deleted_; }
  FileInfoSignal& signal_directory_created() { return directory_created_; }
  MovedSignal& signal_directory_moved() { return directory_moved_; }
  FileSignal& signal_directory_altered() { return directory_altered_; }
  FileInfoSignal& signal_directory_alteration_completed() { return directory_alteration_completed_; }
  FileSignal& signal_directory_attributes_altered() { return directory_attributes_altered_; }
  FileSignal& signal_directory_deleted() { return directory_deleted_; }
  sigc::signal<void()>& signal_closed() { return closed_; }

  // Every file and directory the monitor knows, with its last attributes, by location and by platform
  // file ID, so one file reached under two paths is one entry.
  class FileInfoMap {
   public:
    // The file the ID map holds for the info's (or the known info's) ID, and that ID; none without one.
    std::optional<std::pair<FileRef, std::string>> normalize_file(const FileRef& file, const InfoRef& info) const;
    bool update(const FileRef& file, const InfoRef& info);
    bool remove(const FileRef& file, const InfoRef& info);
    InfoRef get_info(const FileRef& file) const;
    std::optional<std::string> get_id(const FileRef& file, const InfoRef& info) const;
    bool contains(const FileRef& file, const InfoRef& info) const;
    // A known file that `info` may be the same file as: the same platform ID, or, for a file that
    // crossed to another file system (where its ID must change), the same size and modification second.
    FileRef find_match(const InfoRef& info) const;
    // The file entered under the info's ID, if any.
    FileRef holder_of(const InfoRef& info) const;
    int get_children(const FileRef& dir, std::vector<FileRef>& files, std::vector<FileRef>& dirs) const;
    std::vector<FileRef> get_all() const;
    size_t size() const { return map_.size(); }

   private:
    // Drops the file's entry and the ID it was entered under.
    void forget(const FileRef& file);
    struct Entry {
      FileRef file;
      InfoRef info;
    };
    std::unordered_map<std::string, Entry> map_;        // by URI
    std::unordered_map<std::string, FileRef> id_map_;  // by file ID
  };

 protected:
  DirectoryMonitor(const FileRef& root, bool recursive, bool monitoring, std::shared_ptr<Clock> clock);

  // Run-last class handlers of three discovery signals; the defaults do nothing.
  virtual void on_discovery_started() {}
  virtual void on_file_discovered(const FileRef&, const InfoRef&) {}
  virtual void on_discovery_completed() {}

  const Glib::RefPtr<Gio::Cancellable>& get_cancellable() const { return cancellable_; }
  std::shared_ptr<Clock> get_clock() const { return clock_; }

 private:
  struct QueueElement {
    FileRef file;
    FileRef other_file;
    Gio::FileMonitorEvent event;
    uint64_t requested = 0;
    InfoRef info;
    bool failed = false;
    bool completed = false;
  };
  using ElementRef = std::shared_ptr<QueueElement>;

  static Halcyra::Task<void> explore_async(std::shared_ptr<DirectoryMonitor> self, FileRef dir, InfoRef dir_info,
                                           bool in_discovery);
  Halcyra::Task<void> explore_body(FileRef dir, InfoRef dir_info, bool in_discovery);
  void explore_directory_completed(bool in_discovery);
  Halcyra::Task<void> notify_directory_files(std::vector<std::pair<FileRef, InfoRef>> files, bool discovered);

  bool add_monitor(const FileRef& dir, const InfoRef& info);
  bool remove_monitor(const FileRef& dir, const InfoRef& info);
  void on_monitor_notification(const FileRef& file, const FileRef& other_file, Gio::FileMonitorEvent event);
  void query_element(const ElementRef& element, const FileRef& file);
  bool check_for_expired_delete_events();
  void process_query_queue(const ElementRef& element);
  void on_monitor_notification_ready(const FileRef& file, Gio::FileMonitorEvent event, const FileRef& other_file,
                                     const InfoRef& info);
  void internal_notify_file_created(const FileRef& file, const InfoRef& info);
  void internal_notify_file_moved(const FileRef& old_file, const FileRef& new_file, const InfoRef& new_info);
  void internal_notify_directory_created(const FileRef& dir, const InfoRef& info);
  static Halcyra::Task<void> async_internal_notify_directory_moved(std::shared_ptr<DirectoryMonitor> self,
                                                                   FileRef old_dir, InfoRef old_info, FileRef new_dir,
                                                                   InfoRef new_info);
  static Halcyra::Task<void> async_notify_directory_deleted(std::shared_ptr<DirectoryMonitor> self, FileRef dir);

  FileRef root_;
  const bool recursive_;
  const bool monitoring_;
  std::shared_ptr<Clock> clock_;
  struct WatchedDir {
    Glib::RefPtr<Gio::FileMonitor> monitor;
    Halcyra::ScopedConnection changed;
  };
  std::unordered_map<std::string, WatchedDir> monitors_;
  std::deque<ElementRef> queue_;
  // Folders whose deletion cascade is running, by URI.
  std::unordered_set<std::string> deleting_;
  // The places of the folders being explored now.
  std::unordered_set<std::string> exploring_;
  FileInfoMap files_;
  Glib::RefPtr<Gio::Cancellable> cancellable_;
  int outstanding_exploration_dirs_ = 0;
  bool started_ = false;
  bool discovering_ = false;
  bool closed_flag_ = false;
  unsigned delete_timer_id_ = 0;

  MovedSignal root_moved_;
  FileSignal root_deleted_;
  sigc::signal<void()> discovery_started_;
  FileInfoSignal file_discovered_;
  FileInfoSignal directory_discovered_;
  sigc::signal<void(const std::string&)> discovery_failed_;
  sigc::signal<void()> discovery_completed_;
  FileInfoSignal file_created_;
  MovedSignal file_moved_;
  FileSignal file_altered_;
  FileInfoSignal file_alteration_completed_;
  FileSignal file_attributes_altered_;
  FileSignal file_deleted_;
  FileInfoSignal directory_created_;
  MovedSignal directory_moved_;
  FileSignal directory_altered_;
  FileInfoSignal directory_alteration_completed_;
  FileSignal directory_attributes_altered_;
  FileSignal directory_deleted_;
  sigc::signal<void()> closed_;
};
