#pragma once
// The directory monitor of the library folder: it reconciles the library's photos and videos with
// the files on disk. Discovery hands every file to the media monitors, which say whether it backs a
// known item; at its end masters that moved while the program was not running are found by MD5 among
// the unclaimed files, and every item is verified: a present file brings an offline item back, a
// missing master takes it offline. At run time it passes file events to the media monitors, finds a
// file moved in as the master of an offline item, and, with auto-import on, imports files that belong
// to nothing every 3 s as one batch; duplicates found so are tombstoned.
//
// The process-wide blacklist belongs to the class: files the program itself is writing in the library
// folder, whose events get no media handling. Writers call blacklist_file before touching a file and
// unblacklist_file when done; the file then stays blacklisted for UNBLACKLIST_DELAY_MSEC more, so the
// events its write caused are still ignored. Each writer's hold is counted, so one writer's release
// does not expose another's write. The blacklist calls may come from any thread; releases happen on
// the main loop.
#include <giomm/file.h>
#include <sigc++/signal.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/connections.h"
#include "photos/monitors/directory-monitor.h"
#include "photos/monitors/media-monitor.h"

class BatchImport;
class BatchImportRoll;
class Clock;
class ImportManifest;
class MediaSource;
class Workers;

class LibraryMonitor : public DirectoryMonitor {
 public:
  static constexpr unsigned UNBLACKLIST_DELAY_MSEC = 5000;
  static constexpr unsigned FLUSH_IMPORT_QUEUE_MSEC = 3000;
  static constexpr int64_t IMPORT_ROLL_QUIET_SEC = 299;
  static constexpr int MAX_VERIFY_EXPLORATION_JOBS = 5;
  static constexpr const char* AUTOIMPORT_NAME = "LibraryMonitor autoimport";

  static void blacklist_file(const Glib::RefPtr<Gio::File>& file, const std::string& reason);
  // Queues the release of one hold of the file, unless every hold's release is queued already.
  static void unblacklist_file(const Glib::RefPtr<Gio::File>& file);
  static bool is_blacklisted(const Glib::RefPtr<Gio::File>& file);
  // Test-only: an empty blacklist whose release queue runs on `clock` (the main loop's when null).
  static void internal_reset(std::shared_ptr<Clock> clock = {});

  // `clock` drives the import-queue and flush timers and the held deletions (the main loop's when null).
  static std::shared_ptr<LibraryMonitor> create(const FileRef& root, bool recursive, bool monitoring,
                                                std::shared_ptr<Clock> clock = {});
  ~LibraryMonitor() override;

  void close() override;

  void notify_file_created(const FileRef& file, const InfoRef& info) override;
  void notify_file_moved(const FileRef& old_file, const FileRef& new_file, const InfoRef& info) override;
  void notify_file_altered(const FileRef& file) override;
  void notify_file_alteration_completed(const FileRef& file, const InfoRef& info) override;
  void notify_file_attributes_altered(const FileRef& file) override;
  void notify_file_deleted(const FileRef& file) override;

  // Done, total of the checksum stage and of verification.
  sigc::signal<void(int, int)>& signal_auto_update_progress() { return auto_update_progress_; }
  sigc::signal<void()>& signal_auto_import_preparing() { return auto_import_preparing_; }
  // The running auto-import batch's progress; (0, 0) when it completes.
  sigc::signal<void(uint64_t, uint64_t)>& signal_auto_import_progress() { return auto_import_progress_; }

  // The media monitors, created when discovery starts.
  const std::vector<std::shared_ptr<MediaMonitor>>& get_media_monitors() const { return monitors_; }
  bool is_auto_import() const { return auto_import_; }
  size_t get_import_queue_size() const { return import_queue_.size(); }
  bool has_current_batch_import() const { return current_batch_import_ != nullptr; }
  // Verification has run for every item queued at discovery's end.
  bool is_verification_done() const { return verification_done_; }

  void enqueue_import(const FileRef& file);
  void enqueue_import_many(const std::vector<FileRef>& files);

 protected:
  LibraryMonitor(const FileRef& root, bool recursive, bool monitoring, std::shared_ptr<Clock> clock);

  static void on_unblacklist_file(const Glib::RefPtr<Gio::File>& file);
  // A file has left the blacklist; a removal it missed meanwhile is taken now.
  void released(const FileRef& file);
  // Offers a removal to the media monitors; with none taking it, it is a tombstone's or a queued import's.
  void offer_deletion(const FileRef& file);

  void on_discovery_started() override;
  void on_file_discovered(const FileRef& file, const InfoRef& info) override;
  void on_discovery_completed() override;

 private:
  struct VerifyJob {
    std::shared_ptr<MediaSource> monitorable;
    std::shared_ptr<MediaMonitor> monitor;
  };
  using FileSet = std::map<std::string, FileRef>;  // by URI, in a stable order

  static bool is_supported_filetype(const FileRef& file);
  // Offers an event to the media monitors in turn; true once one took it.
  bool offer(const std::function<bool(MediaMonitor&)>& event);
  std::shared_ptr<MediaMonitor> get_monitor_for_monitorable(const std::shared_ptr<MediaSource>& monitorable) const;
  void add_to_discovered_list(const std::shared_ptr<MediaMonitor>& monitor, const std::shared_ptr<MediaSource>& source);
  static Halcyra::Task<void> async_discovery_completed(std::shared_ptr<LibraryMonitor> self);
  void report_checksum_job_completed();
  void discovery_stage_completed();
  void enqueue_verify_monitorable(const std::shared_ptr<MediaSource>& monitorable,
                                  const std::shared_ptr<MediaMonitor>& monitor);
  void execute_next_verify_job();
  static Halcyra::Task<void> verify_monitorable(std::shared_ptr<LibraryMonitor> self, VerifyJob job);
  void runtime_find_move(const FileRef& file, const InfoRef& info);
  void runtime_unknown_file_discovered(const FileRef& file);

  bool on_flush_import_queue();
  void schedule_next_batch_import();
  void on_import_complete(const std::shared_ptr<BatchImport>& batch, const std::shared_ptr<ImportManifest>& manifest);
  void discard_current_batch_import();
  void on_config_changed();

  std::shared_ptr<Workers> workers_;
  Glib::RefPtr<Gio::Cancellable> cancellable_;
  bool auto_import_ = false;
  FileSet unknown_files_;
  std::vector<std::shared_ptr<MediaMonitor>> monitors_;
  std::map<const MediaMonitor*, std::map<const MediaSource*, std::shared_ptr<MediaSource>>> discovered_;

  FileSet import_queue_;
  // Files removed while they were on the blacklist: their removal is taken once they leave it.
  std::set<std::string> removed_while_blacklisted_;
  FileSet pending_imports_;
  std::deque<std::shared_ptr<BatchImport>> batch_import_queue_;
  std::shared_ptr<BatchImportRoll> import_roll_;
  int64_t last_roll_time_ = 0;
  std::shared_ptr<BatchImport> current_batch_import_;
  Halcyra::Connections batch_connections_;
  unsigned flush_timer_id_ = 0;

  int checksums_completed_ = 0;
  int checksums_total_ = 0;
  std::deque<VerifyJob> verify_queue_;
  int outstanding_verify_jobs_ = 0;
  int completed_verifications_ = 0;
  int verification_total_ = 0;
  bool verification_done_ = false;

  Halcyra::Connections connections_;
  sigc::signal<void(int, int)> auto_update_progress_;
  sigc::signal<void()> auto_import_preparing_;
  sigc::signal<void(uint64_t, uint64_t)> auto_import_progress_;
};
