#pragma once
// A background job of a batch import that carries an abort state and collects its failures as
// results, which the batch files when the job completes on the main loop.
#include <memory>
#include <vector>

#include "photos/import/batch-import-result.h"
#include "photos/threads/background-job.h"

class BackgroundImportJob : public BackgroundJob {
 public:
  // The first abort result met, or USER_ABORT once the batch is cancelled; else SUCCESS.
  ImportResult abort_check();
  // Keeps the first abort result.
  void abort(ImportResult result);
  // `result` must not be SUCCESS. An abort result becomes the job's abort state; any other is logged.
  void report_failure(const std::shared_ptr<BatchImportJob>& job, const Glib::RefPtr<Gio::File>& file,
                      const std::string& src_identifier, const std::string& dest_identifier, ImportResult result);
  void report_error(const std::shared_ptr<BatchImportJob>& job, const Glib::RefPtr<Gio::File>& file,
                    const std::string& src_identifier, const std::string& dest_identifier, const Glib::Error& error,
                    ImportResult default_result);

  // Written by the job's thread; read on the main loop once the job has completed.
  ImportResult abort_flag = ImportResult::SUCCESS;
  std::vector<std::shared_ptr<BatchImportResult>> failed;

 protected:
  // `owner` (the batch) and `cancellable` are required.
  BackgroundImportJob(std::shared_ptr<void> owner, Callback completion_callback,
                      Glib::RefPtr<Gio::Cancellable> cancellable, Callback cancellation_callback);
};
