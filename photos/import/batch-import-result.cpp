/*
 * Builds result records, either from a known outcome or from a caught error whose message is kept.
 */
#include "photos/import/batch-import-result.h"

#include "photos/import/import-result.h"

// Takes its arguments by value and moves them in; the names in parentheses are the parameters, not
// the members. errmsg stays unset here.
BatchImportResult::BatchImportResult(std::shared_ptr<BatchImportJob> job, Glib::RefPtr<Gio::File> file,
                                     std::string src_identifier, std::string dest_identifier,
                                     std::shared_ptr<DuplicatedFile> duplicate_of, ImportResult result)
    : job(std::move(job)),
      file(std::move(file)),
      src_identifier(std::move(src_identifier)),
      dest_identifier(std::move(dest_identifier)),
      result(result),
      duplicate_of(std::move(duplicate_of)) {}

std::shared_ptr<BatchImportResult> BatchImportResult::from_error(std::shared_ptr<BatchImportJob> job,
                                                                 Glib::RefPtr<Gio::File> file,
                                                                 std::string src_identifier,
                                                                 std::string dest_identifier,
                                                                 const Glib::Error& error,
                                                                 ImportResult default_result) {
  // The message is attached after construction because the constructor has no argument for it.
  auto result = std::make_shared<BatchImportResult>(std::move(job), std::move(file), std::move(src_identifier),
                                                    std::move(dest_identifier), nullptr,
                                                    import_result_convert_error(error, default_result));
  // BatchImport passes this text along with the result when the failure is fatal to the batch.
  result->errmsg = error.what();
  return result;
}
