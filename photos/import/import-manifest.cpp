/*
 * Sorts import results into one list per kind and keeps a common list of them beside these. Jobs
 * that were settled before the batch ran go through the same add_result() as later results, so
 * they come first in `all`.
 */
#include "photos/import/import-manifest.h"

#include "photos/import/batch-import-job.h"
#include "photos/util/file-utilities.h"

ImportManifest::ImportManifest(const Jobs& prefailed, const Jobs& pre_already_imported) {
  for (const auto& job : prefailed)
    add_result(std::make_shared<BatchImportResult>(job, Glib::RefPtr<Gio::File>(), job->get_source_identifier(),
                                                   job->get_dest_identifier(), nullptr, ImportResult::FILE_ERROR));
  // The file is built from the base name alone, so it carries the name but not the folder of the
  // source.
  for (const auto& job : pre_already_imported)
    add_result(std::make_shared<BatchImportResult>(job, Gio::File::create_for_path(job->get_basename()),
                                                   job->get_source_identifier(), job->get_dest_identifier(),
                                                   job->get_duplicated_file(), ImportResult::PHOTO_EXISTS));
}

void ImportManifest::add_result(const std::shared_ptr<BatchImportResult>& result) {
  switch (result->result) {
    case ImportResult::SUCCESS: success.push_back(result); break;
    case ImportResult::USER_ABORT:
      // The null test must come first, as the folder query needs a file. Returning here also skips
      // the push to `all` below.
      if (!result->file || query_is_directory(result->file)) return;
      aborted.push_back(result);
      break;
    case ImportResult::CAMERA_ERROR: camera_failed.push_back(result); break;
    case ImportResult::FILE_WRITE_ERROR: write_failed.push_back(result); break;
    case ImportResult::UNSUPPORTED_FORMAT: skipped_photos.push_back(result); break;
    case ImportResult::NOT_A_FILE:
    case ImportResult::NOT_AN_IMAGE: skipped_files.push_back(result); break;
    case ImportResult::PHOTO_EXISTS: already_imported.push_back(result); break;
    case ImportResult::PIXBUF_CORRUPT_IMAGE: corrupt_files.push_back(result); break;
    // Takes FILE_ERROR, DECODE_ERROR, DATABASE_ERROR, DISK_FAILURE and DISK_FULL, and any kind
    // added later without its own case.
    default: failed.push_back(result); break;
  }
  all.push_back(result);
}
