/*
 * Records why a job should stop and which files failed. The abort flag latches: the first value
 * other than SUCCESS stays, whether it came from abort(), a reported result or a cancelled batch.
 * Both report methods append one entry for each call, so an abort also appears among the failures.
 */
#include "photos/import/background-import-job.h"

#include "common/log.h"
#include "photos/import/import-result.h"

BackgroundImportJob::BackgroundImportJob(std::shared_ptr<void> owner, Callback completion_callback,
                                         Glib::RefPtr<Gio::Cancellable> cancellable,
                                         Callback cancellation_callback)
    : BackgroundJob(std::move(owner), std::move(completion_callback), std::move(cancellable),
                    std::move(cancellation_callback)) {}

ImportResult BackgroundImportJob::abort_check() {
  if (abort_flag != ImportResult::SUCCESS) return abort_flag;
  // Cancellation is looked up only while no abort is stored, so an earlier cause is not replaced
  // by USER_ABORT.
  if (is_cancelled()) abort_flag = ImportResult::USER_ABORT;
  return abort_flag;
}

void BackgroundImportJob::abort(ImportResult result) {
  if (abort_flag == ImportResult::SUCCESS) abort_flag = result;
}

void BackgroundImportJob::report_failure(const std::shared_ptr<BatchImportJob>& job,
                                         const Glib::RefPtr<Gio::File>& file, const std::string& src_identifier,
                                         const std::string& dest_identifier, ImportResult result) {
  // SUCCESS doubles as the flag's empty state, so it cannot stand for a failure.
  if (result == ImportResult::SUCCESS) HLOG_FATAL("assertion failed: (result != ImportResult.SUCCESS)");
  if (import_result_is_abort(result))
    abort(result);
  else
    HLOG_WARNING("Import failure %s: %s", src_identifier.c_str(), import_result_to_string(result).c_str());
  failed.push_back(std::make_shared<BatchImportResult>(job, file, src_identifier, dest_identifier, nullptr, result));
}

void BackgroundImportJob::report_error(const std::shared_ptr<BatchImportJob>& job,
                                       const Glib::RefPtr<Gio::File>& file, const std::string& src_identifier,
                                       const std::string& dest_identifier, const Glib::Error& error,
                                       ImportResult default_result) {
  // Converted here for the flag and the log; from_error() converts again from the same error and
  // default, so both records agree.
  ImportResult result = import_result_convert_error(error, default_result);
  HLOG_WARNING("Import error %s: %s (%s)", src_identifier.c_str(), error.what().c_str(),
               import_result_to_string(result).c_str());
  if (import_result_is_abort(result)) abort(result);
  failed.push_back(BatchImportResult::from_error(job, file, src_identifier, dest_identifier, error, default_result));
}
