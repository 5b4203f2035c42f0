#pragma once
// The first stage of a batch import, on its feeder thread: walks the jobs and their folders, picks
// the files to import (hidden folders and symbolic links are not followed), measures them and pairs
// each RAW file with the JPEG of the same folder and the same base name.
#include <giomm/file.h>

#include <memory>
#include <unordered_set>
#include <vector>

#include "photos/import/background-import-job.h"
#include "photos/import/batch-import-job.h"
#include "photos/util/file-utilities.h"

struct ImportFileHash {
  size_t operator()(const Glib::RefPtr<Gio::File>& file) const { return file_hash(file); }
};
struct ImportFileEqual {
  bool operator()(const Glib::RefPtr<Gio::File>& a, const Glib::RefPtr<Gio::File>& b) const {
    return file_equal(a, b);
  }
};
using ImportFileSet = std::unordered_set<Glib::RefPtr<Gio::File>, ImportFileHash, ImportFileEqual>;

// One entry of the sniffer's output. Without `file` the job itself is the file, obtained from the
// job during preparation.
struct FileToPrepare {
  FileToPrepare(std::shared_ptr<BatchImportJob> job, Glib::RefPtr<Gio::File> file, bool copy_to_library)
      : job(std::move(job)), file(std::move(file)), copy_to_library(copy_to_library) {}

  std::string get_path() const;
  std::string get_parent_path() const;
  std::string get_basename() const;
  // Links followed.
  bool is_directory() const;

  std::shared_ptr<BatchImportJob> job;
  Glib::RefPtr<Gio::File> file;
  bool copy_to_library;
  // The JPEG of a RAW+JPEG pair, on the RAW's entry.
  std::shared_ptr<FileToPrepare> associated;
};

class WorkSniffer : public BackgroundImportJob {
 public:
  WorkSniffer(std::shared_ptr<void> owner, std::vector<std::shared_ptr<BatchImportJob>> jobs,
              Callback completion_callback, Glib::RefPtr<Gio::Cancellable> cancellable,
              Callback cancellation_callback, std::shared_ptr<const ImportFileSet> skipset = {});

  void execute() override;

  // Read on the main loop once the sniffer has completed.
  std::vector<std::shared_ptr<FileToPrepare>> files_to_prepare;
  uint64_t total_bytes = 0;

 private:
  void sniff_job(const std::shared_ptr<BatchImportJob>& job);
  void search_dir(const std::shared_ptr<BatchImportJob>& job, const Glib::RefPtr<Gio::File>& dir, bool copy_to_library);
  void pair_raw_with_jpeg();
  bool skipped(const Glib::RefPtr<Gio::File>& file) const { return skipset_ && skipset_->count(file); }

  std::vector<std::shared_ptr<BatchImportJob>> jobs_;
  std::shared_ptr<const ImportFileSet> skipset_;
};
