#pragma once
// A view of a direct photo that remembers its file and sorts by the file's name as people read it
// (numbers within names by their value).
#include <giomm/file.h>

#include <memory>
#include <optional>
#include <string>

#include "photos/media/photo-view.h"

class DirectPhoto;

class DirectView : public PhotoView {
 public:
  explicit DirectView(const std::shared_ptr<DirectPhoto>& photo);

  Glib::RefPtr<Gio::File> get_file() const { return file_; }
  // Computed on first use and kept.
  const std::string& get_collate_key() const;

 private:
  Glib::RefPtr<Gio::File> file_;
  mutable std::optional<std::string> collate_key_;
};
