#pragma once
// The media server's per-user configuration "rygel.conf": which media types are shared and from
// which folders. A missing file is set up in memory with the full defaults and written at the first
// save; a file that exists but cannot be read is never written, so the user's file stays as it is.
#include <glibmm/keyfile.h>

#include <memory>
#include <string>
#include <vector>

namespace Sharing::Backend {

class RygelConfigFile {
 public:
  RygelConfigFile();

  // Whether the file (or the defaults for a new one) was read; an invalid one refuses every write.
  bool is_valid() const { return static_cast<bool>(file_); }
  const std::string& path() const { return path_; }

  // Media ids are "music", "videos" and "pictures".
  bool get_media_type_enabled(const std::string& media_id) const;
  void set_media_type_enabled(const std::string& media_id, bool enabled);
  // The shared folder of the type, by position in the folder list; empty when the list is shorter.
  std::string get_media_type_folder(const std::string& media_id) const;
  // Keeps exactly the three folders of music, videos and pictures, with this one changed.
  void set_media_type_folder(const std::string& media_id, const std::string& folder);

  // Writes the whole file; false (with a warning) when invalid or the write failed.
  bool save();

 private:
  void set_defaults();

  std::string path_;
  std::unique_ptr<Glib::KeyFile> file_;
  std::vector<Glib::ustring> media_folders_;
};

}  // namespace Sharing::Backend
