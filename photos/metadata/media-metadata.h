#pragma once
// What the metadata of any media file can tell: when it was made, its title and its comment. Photo
// and video readers derive from it.
#include <giomm/file.h>

#include <optional>
#include <string>

#include "photos/metadata/metadata-date-time.h"

class MediaMetadata {
 public:
  virtual ~MediaMetadata() = default;

  // Replaces whatever was read before; raises the reading library's error.
  virtual void read_from_file(const Glib::RefPtr<Gio::File>& file) = 0;
  virtual std::optional<MetadataDateTime> get_creation_date_time() const = 0;
  virtual std::optional<std::string> get_title() const = 0;
  virtual std::optional<std::string> get_comment() const = 0;
};
