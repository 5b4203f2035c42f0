#pragma once
// The report of one batch import: every file's result sorted by kind, in `all` in order of addition,
// and the media sources the import put into (or restored to) the library. Grows on the main loop
// while its batch runs; final once handed to the completion callback.
#include <memory>
#include <vector>

#include "photos/import/batch-import-result.h"

class BatchImportJob;
class MediaSource;

class ImportManifest {
 public:
  using Results = std::vector<std::shared_ptr<BatchImportResult>>;
  using Jobs = std::vector<std::shared_ptr<BatchImportJob>>;

  // Each prefailed job is filed as FILE_ERROR, each already-imported one as PHOTO_EXISTS.
  explicit ImportManifest(const Jobs& prefailed = {}, const Jobs& pre_already_imported = {});

  // A USER_ABORT result without a file, or for a folder, is dropped.
  void add_result(const std::shared_ptr<BatchImportResult>& result);

  std::vector<std::shared_ptr<MediaSource>> imported;
  Results success, camera_failed, failed, write_failed, skipped_photos, skipped_files, aborted, already_imported,
      corrupt_files, all;
};
