#pragma once
// The tile of one file on a camera: its preview (or a placeholder), "RAW+JPEG" under a paired RAW
// file, and whether the library already holds the file.
#include <memory>

#include "photos/camera/import-source.h"
#include "photos/core/view-manager.h"
#include "photos/pages/checkerboard/thumbnail.h"

class DuplicatedFile;

class ImportPreview : public MediaSourceItem {
 public:
  static constexpr int MAX_SCALE = 128;
  explicit ImportPreview(const std::shared_ptr<ImportSource>& source);

  std::shared_ptr<ImportSource> get_import_source() const;
  // Asked afresh on every call.
  bool is_already_imported();
  std::shared_ptr<DuplicatedFile> get_duplicated_file() { return is_already_imported() ? duplicated_file_ : nullptr; }
  // The title, then the subtitle's text when there is one.
  std::string get_accessible_name() const override;

 private:
  std::shared_ptr<DuplicatedFile> duplicated_file_;
};

class ImportViewManager : public ViewManager {
 public:
  std::shared_ptr<DataView> create_view(const std::shared_ptr<DataSource>& source) override;
};
