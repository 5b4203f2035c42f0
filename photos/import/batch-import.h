#pragma once
// One import of a list of jobs into the library. Stages run on two worker pools shared by every
// batch (a one-thread feeder that finds and prepares files, and an import pool of processors less one
// that copies, reads and writes thumbnails) and hand their output to the next stage on the main
// loop, where all of the batch's state lives: duplicate, trash and offline checks one file per idle
// callback, the rows made, items shown as they arrive and added to the library a few per main-loop turn
// with their events. Every file's outcome ends in the manifest.
#include <giomm/cancellable.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/task.h"
#include "photos/imaging/pixbuf-ptr.h"
#include "photos/import/batch-import-job.h"
#include "photos/import/batch-import-roll.h"
#include "photos/import/import-manifest.h"
#include "photos/import/work-sniffer.h"

class BackgroundImportJob;
class Clock;
class CompletedImportObject;
class MediaSource;
class PrepareFilesJob;
class PreparedFileImportJob;
class ReadyForImport;
class ThumbnailWriterJob;
class Workers;
struct PreparedFile;

class BatchImport : public std::enable_shared_from_this<BatchImport> {
 public:
  using Jobs = std::vector<std::shared_ptr<BatchImportJob>>;
  using CompletionCallback =
      std::function<void(const std::shared_ptr<ImportManifest>&, const std::shared_ptr<BatchImportRoll>&)>;

  static constexpr unsigned DISPLAY_MSEC = 125;
  // Media added to the library in one main-loop turn at most: each costs its rows, tags and event,
  // and a backlog added at once would hold the loop for longer than a frame.
  static constexpr size_t FLUSH_SLICE = 10;
  static constexpr uint64_t PROGRESS_MSEC = 250;

  // Without a cancellable or a roll the batch makes its own. The files of the sources a skip manifest
  // imported are not imported again.
  static std::shared_ptr<BatchImport> create(Jobs jobs, std::string name, CompletionCallback callback = {},
                                             const Jobs& prefailed = {}, const Jobs& pre_already_imported = {},
                                             Glib::RefPtr<Gio::Cancellable> cancellable = {},
                                             std::shared_ptr<BatchImportRoll> import_roll = {},
                                             const std::shared_ptr<ImportManifest>& skip_manifest = {},
                                             std::shared_ptr<Clock> clock = {});
  ~BatchImport();

  // Once.
  void schedule();
  void user_halt();

  const std::string& get_name() const { return name_; }
  bool get_untrash_duplicates() const { return untrash_duplicates_; }
  void set_untrash_duplicates(bool untrash) { untrash_duplicates_ = untrash; }
  bool get_mark_duplicates_online() const { return mark_duplicates_online_; }
  void set_mark_duplicates_online(bool mark) { mark_duplicates_online_ = mark; }
  const std::shared_ptr<ImportManifest>& get_manifest() const { return manifest_; }
  const std::shared_ptr<BatchImportRoll>& get_import_roll() const { return import_roll_; }

  sigc::signal<void()>& signal_starting() { return starting_; }
  sigc::signal<void()>& signal_preparing() { return preparing_; }
  // Completed bytes, total bytes.
  sigc::signal<void(uint64_t, uint64_t)>& signal_progress() { return progress_; }
  // The source, its preview (may be empty) and how many more this display tick shows.
  sigc::signal<void(const std::shared_ptr<MediaSource>&, const PixbufPtr&, int)>& signal_imported() {
    return imported_;
  }
  // Disk failure or disk full, with the error's message.
  sigc::signal<void(ImportResult, const std::optional<std::string>&)>& signal_fatal_error() { return fatal_error_; }
  sigc::signal<void(const std::shared_ptr<BatchImportResult>&)>& signal_import_job_failed() {
    return import_job_failed_;
  }
  sigc::signal<void(const std::shared_ptr<ImportManifest>&, const std::shared_ptr<BatchImportRoll>&)>&
  signal_import_complete() {
    return import_complete_;
  }

  // How many waiting items one display tick shows.
  static int display_count(int waiting, bool cancelled);

 private:
  BatchImport(Jobs jobs, std::string name, CompletionCallback callback, const Jobs& prefailed,
              const Jobs& pre_already_imported, Glib::RefPtr<Gio::Cancellable> cancellable,
              std::shared_ptr<BatchImportRoll> import_roll, std::shared_ptr<Clock> clock);

  static Workers& feeder_workers();
  static Workers& import_workers();

  void report_progress(uint64_t increment);
  void on_work_sniffed_out(WorkSniffer& sniffer);
  void on_sniffer_cancelled(WorkSniffer& sniffer);
  void on_file_prepared(const std::vector<std::shared_ptr<PreparedFile>>& list);
  static Halcyra::Task<void> process_prepared_files(std::shared_ptr<BatchImport> self,
                                                    std::vector<std::shared_ptr<PreparedFile>> list);
  void process_prepared_file(const std::shared_ptr<PreparedFile>& prepared);
  // True when the file is dealt with (duplicate, restored).
  bool check_duplicate_video(const std::shared_ptr<PreparedFile>& prepared, std::shared_ptr<BatchImportResult>& result);
  bool check_duplicate_photo(const std::shared_ptr<PreparedFile>& prepared, std::shared_ptr<BatchImportResult>& result);
  Glib::RefPtr<Gio::File> get_in_current_import(const PreparedFile& prepared);
  void flush_import_jobs();
  void done_preparing_files(PrepareFilesJob& job, const char* caller);
  void on_import_files_completed(PreparedFileImportJob& job);
  void on_import_files_cancelled(PreparedFileImportJob& job);
  // Writes the rows of the files read so far in one transaction and queues their thumbnails.
  void write_ready_rows();
  void write_ready_rows_when_due();
  void on_thumbnail_writer_completed(ThumbnailWriterJob& job);
  void on_thumbnail_writer_cancelled(ThumbnailWriterJob& job);
  bool display_imported_timer();
  // Adds the first `limit` ready media to the library, all of them by default.
  void flush_ready_sources(size_t limit = SIZE_MAX);
  // Shows up to `count` of the imports that wait, oldest first.
  void show_waiting(int count);
  // Shows what waits a slice a turn until none is left.
  void drain_waiting();
  // One slice now, the rest in later turns of the main loop.
  void flush_ready_sources_in_slices();
  void file_import_complete();
  void report_completed(const char* reason);
  bool report_failure(const std::shared_ptr<BatchImportResult>& result);
  bool report_failures(BackgroundImportJob& job);
  void assert_not_completed() const;
  bool is_cancelled() const { return cancellable_->is_cancelled(); }

  Jobs jobs_;
  std::shared_ptr<BatchImportRoll> import_roll_;
  std::string name_;
  uint64_t completed_bytes_ = 0;
  uint64_t total_bytes_ = 0;
  CompletionCallback callback_;
  std::shared_ptr<ImportManifest> manifest_;
  bool scheduled_ = false;
  bool completed_ = false;
  int file_imports_to_perform_ = -1;
  int file_imports_completed_ = 0;
  Glib::RefPtr<Gio::Cancellable> cancellable_;
  uint64_t last_preparing_ms_ = 0;
  std::shared_ptr<ImportFileSet> skipset_;
  std::map<std::string, Glib::RefPtr<Gio::File>> imported_full_md5_table_;
  std::shared_ptr<Clock> clock_;
  unsigned working_timer_ = 0;
  unsigned display_timer_ = 0;
  unsigned flush_timer_ = 0;
  unsigned drain_timer_ = 0;
  int max_outstanding_import_jobs_;
  bool untrash_duplicates_ = true;
  bool mark_duplicates_online_ = true;
  std::list<std::shared_ptr<PreparedFile>> ready_files_;
  int import_jobs_outstanding_ = 0;
  // Read files whose rows wait for the next write: a commit each would hold the main loop on the
  // journal's creation and removal once per file.
  std::vector<std::shared_ptr<ReadyForImport>> unwritten_rows_;
  std::list<std::shared_ptr<CompletedImportObject>> completed_imports_;
  std::list<std::shared_ptr<CompletedImportObject>> ready_thumbnails_;
  std::vector<std::shared_ptr<CompletedImportObject>> ready_sources_;
  sigc::connection exiting_connection_;

  sigc::signal<void()> starting_;
  sigc::signal<void()> preparing_;
  sigc::signal<void(uint64_t, uint64_t)> progress_;
  sigc::signal<void(const std::shared_ptr<MediaSource>&, const PixbufPtr&, int)> imported_;
  sigc::signal<void(ImportResult, const std::optional<std::string>&)> fatal_error_;
  sigc::signal<void(const std::shared_ptr<BatchImportResult>&)> import_job_failed_;
  sigc::signal<void(const std::shared_ptr<ImportManifest>&, const std::shared_ptr<BatchImportRoll>&)> import_complete_;
};
