#pragma once
// The library item an imported file duplicates, resolved to its master file on first ask and kept:
// later calls answer the same file even when the item's master moved since.
#include <giomm/file.h>

#include <memory>
#include <optional>

#include "photos/db/row-id.h"

class DuplicatedFile {
 public:
  // The id must be valid: anything else ends the program.
  static std::shared_ptr<DuplicatedFile> create_from_photo_id(PhotoID photo_id);
  static std::shared_ptr<DuplicatedFile> create_from_video_id(VideoID video_id);
  static std::shared_ptr<DuplicatedFile> create_from_file(Glib::RefPtr<Gio::File> file);

  // Null when the item is no longer in its collection.
  Glib::RefPtr<Gio::File> get_file();

 private:
  DuplicatedFile() = default;

  std::optional<VideoID> video_id_;
  std::optional<PhotoID> photo_id_;
  Glib::RefPtr<Gio::File> file_;
};
