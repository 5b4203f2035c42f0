#pragma once
// What rereading a photo's master found, computed off the main loop and applied on it: the photo's row
// with the file's new facts, the file's metadata and the names of what changed.
#include <memory>
#include <string>
#include <vector>

#include "photos/db/photo-table.h"

class Photo;
class PhotoMetadata;

class PhotoReimportMasterState {
 public:
  const PhotoRow& get_row() const { return row_; }
  const std::shared_ptr<PhotoMetadata>& get_metadata() const { return metadata_; }
  // "subject:detail" texts, in the order they were found.
  const std::vector<std::string>& get_alterations() const { return alterations_; }
  // The program wrote the metadata itself: the photo's edits stay.
  bool is_metadata_only() const { return metadata_only_; }

 private:
  friend class Photo;
  PhotoReimportMasterState(PhotoRow row, std::shared_ptr<PhotoMetadata> metadata, std::vector<std::string> alterations)
      : row_(std::move(row)), metadata_(std::move(metadata)), alterations_(std::move(alterations)) {}

  PhotoRow row_;
  std::shared_ptr<PhotoMetadata> metadata_;
  std::vector<std::string> alterations_;
  bool metadata_only_ = false;
};
