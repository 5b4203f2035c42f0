#pragma once
// The second stage of a batch import, on its feeder thread: checksums every found file (the whole
// file, the EXIF block and its thumbnail), reads its format, metadata and size, and hands the results
// to the main loop in clusters of at most 100 files or 3 s of work. Posting a cluster blocks until the
// main loop has taken it.
#include <giomm/file.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "photos/formats/photo-file-format.h"
#include "photos/import/background-import-job.h"
#include "photos/import/work-sniffer.h"

// A file ready for the duplicate checks and the import job.
struct PreparedFile {
  std::shared_ptr<BatchImportJob> job;
  ImportResult result = ImportResult::SUCCESS;
  Glib::RefPtr<Gio::File> file;
  // The JPEG sibling of a RAW file.
  Glib::RefPtr<Gio::File> associated_file;
  std::string source_id;
  std::string dest_id;
  bool copy_to_library = false;
  std::optional<std::string> exif_md5;
  std::optional<std::string> thumbnail_md5;
  std::string full_md5;
  PhotoFileFormat file_format = PhotoFileFormat::UNKNOWN;
  uint64_t filesize = 0;
  bool is_video = false;
};

class PreparedFileCluster : public InterlockedNotificationObject {
 public:
  explicit PreparedFileCluster(std::vector<std::shared_ptr<PreparedFile>> list) : list(std::move(list)) {}

  std::vector<std::shared_ptr<PreparedFile>> list;
};

class PrepareFilesJob : public BackgroundImportJob {
 public:
  static constexpr size_t CLUSTER_FILES = 100;
  static constexpr uint64_t CLUSTER_MSEC = 3000;

  // The fault-injection counters come from LUMBRA_FAIL_EVERY and LUMBRA_SKIP_EVERY, read here.
  PrepareFilesJob(std::shared_ptr<void> owner, std::vector<std::shared_ptr<FileToPrepare>> files_to_prepare,
                  NotificationCallback notification, Callback completion_callback,
                  Glib::RefPtr<Gio::Cancellable> cancellable, Callback cancellation_callback);

  void execute() override;

  // Files handed out in clusters; read on the main loop once the job has completed.
  int prepared_files = 0;

  // A set, non-empty variable as a decimal integer; 0 otherwise.
  static int get_test_variable(const char* name);

 private:
  bool create_file(const std::shared_ptr<BatchImportJob>& job, Glib::RefPtr<Gio::File>& file, bool& copy_to_library);
  // SUCCESS with `prepared` set, or the failure.
  ImportResult prepare_file(const std::shared_ptr<BatchImportJob>& job, const Glib::RefPtr<Gio::File>& file,
                            const Glib::RefPtr<Gio::File>& associated_file, bool copy_to_library,
                            std::shared_ptr<PreparedFile>& prepared);
  void post(std::vector<std::shared_ptr<PreparedFile>>& list);

  std::vector<std::shared_ptr<FileToPrepare>> files_to_prepare_;
  NotificationCallback notification_;
  Glib::RefPtr<Gio::File> import_dir_;
  int files_checked_ = 0;
  int fail_every_;
  int skip_every_;
};
