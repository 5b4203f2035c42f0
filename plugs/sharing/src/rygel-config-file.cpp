/*
 * Holds the key file in memory and translates media ids into its entries: a "share-" key under
 * "Tracker" for on or off, and a position in the "uris" list of "MediaExport" for the folder.
 * media_folders_ is a copy of that list, read once in the constructor. A null file_ marks the
 * configuration as invalid, and the getters, setters and save() respect it. Setters change memory
 * only, so save() must follow them.
 */
#include "rygel-config-file.h"

#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>

#include <array>

#include "common/log.h"

namespace Sharing::Backend {

namespace {

// The order is the position of each type's folder in "uris". Changing it would give existing
// files' folders to the wrong types.
constexpr std::array<const char*, 3> media_ids{"music", "videos", "pictures"};

// Gives 1 for "videos", and -1 for an unknown id.
int media_index(const std::string& id) {
  for (std::size_t i = 0; i < media_ids.size(); ++i)
    if (id == media_ids[i]) return static_cast<int>(i);
  return -1;
}

std::string share_key(const std::string& id) { return "share-" + id; }

}  // namespace

RygelConfigFile::RygelConfigFile()
    : path_(Glib::build_filename(Glib::get_user_config_dir(), "rygel.conf")),
      file_(std::make_unique<Glib::KeyFile>()) {
  if (Glib::file_test(path_, Glib::FILE_TEST_EXISTS)) {
    try {
      // Comments and translations are kept so that a later save writes them back.
      file_->load_from_file(path_, Glib::KEY_FILE_KEEP_COMMENTS | Glib::KEY_FILE_KEEP_TRANSLATIONS);
    } catch (const Glib::Error& e) {
      HLOG_WARNING("Loading configuration file %s failed: %s", path_.c_str(), e.what().c_str());
      // Dropping the key file is what makes later setters skip it and save() refuse.
      file_.reset();
      return;
    }
  } else {
    HLOG_DEBUG("Setting up new rygel.conf...");
    set_defaults();
  }
  try {
    // Defaults pass through here too, giving three placeholders. A file without this group or key
    // throws, and so becomes invalid like one that cannot be parsed.
    for (const auto& folder : file_->get_string_list("MediaExport", "uris")) media_folders_.push_back(folder);
  } catch (const Glib::Error& e) {
    HLOG_WARNING("Reading configuration file %s failed: %s", path_.c_str(), e.what().c_str());
    file_.reset();
  }
}

void RygelConfigFile::set_defaults() {
  auto& f = *file_;
  f.set_boolean("general", "upnp-enabled", true);
  f.set_boolean("general", "enable-transcoding", true);
  f.set_string("general", "video-upload-folder", "@VIDEOS@");
  f.set_string("general", "music-upload-folder", "@MUSIC@");
  f.set_string("general", "picture-upload-folder", "@PICTURES@");
  f.set_string("general", "media-engine", "librygel-media-engine-gst.so");
  f.set_string("general", "interface", "");
  f.set_integer("general", "port", 0);
  f.set_string("general", "log-level", "*:4");
  // Nothing on the network may write into or delete from the user's folders unless the user says so.
  f.set_boolean("general", "allow-upload", false);
  f.set_boolean("general", "allow-deletion", false);
  f.set_string_list("GstMediaEngine", "transcoders",
                    std::vector<Glib::ustring>{"mp3", "lpcm", "mp2ts", "wmv", "aac", "avc"});
  f.set_integer("Renderer", "image-timeout", 15);
  f.set_boolean("Tracker", "enabled", true);
  f.set_boolean("Tracker", "share-pictures", true);
  f.set_boolean("Tracker", "share-videos", true);
  f.set_boolean("Tracker", "share-music", true);
  f.set_boolean("Tracker", "strict-sharing", false);
  f.set_string("Tracker", "title", "@HOSTNAME@: @REALNAME@");
  f.set_boolean("MediaExport", "enabled", true);
  f.set_string("MediaExport", "title", "@HOSTNAME@: @REALNAME@");
  // Must follow the order of media_ids, as folders are found by position.
  f.set_string_list("MediaExport", "uris", std::vector<Glib::ustring>{"@MUSIC@", "@VIDEOS@", "@PICTURES@"});
  f.set_boolean("MediaExport", "extract-metadata", true);
  f.set_boolean("MediaExport", "monitor-changes", true);
  f.set_integer("MediaExport", "monitor-grace-timeout", 5);
  f.set_boolean("MediaExport", "virtual-folders", true);
  f.set_boolean("Playbin", "enabled", true);
  f.set_string("Playbin", "title", "Audio/Video playback on @HOSTNAME@");
}

// A missing or malformed key counts as off, with a warning; an invalid file gives off without one.
bool RygelConfigFile::get_media_type_enabled(const std::string& media_id) const {
  if (!file_) return false;
  try {
    return file_->get_boolean("Tracker", share_key(media_id));
  } catch (const Glib::Error& e) {
    HLOG_WARNING("Reading configuration file failed: %s", e.what().c_str());
    return false;
  }
}

void RygelConfigFile::set_media_type_enabled(const std::string& media_id, bool enabled) {
  if (file_) file_->set_boolean("Tracker", share_key(media_id), enabled);
}

std::string RygelConfigFile::get_media_type_folder(const std::string& media_id) const {
  int i = media_index(media_id);
  // With two folders in the list, "pictures" has index 2, which is not below 2, so the result is
  // empty.
  if (i < 0 || static_cast<std::size_t>(i) >= media_folders_.size()) return {};
  return media_folders_[i];
}

// Setting videos to "/srv/films" in the default list gives "@MUSIC@", "/srv/films", "@PICTURES@".
// A fourth folder would be dropped, and a list that was too short is filled up with empty entries.
void RygelConfigFile::set_media_type_folder(const std::string& media_id, const std::string& folder) {
  // A key file is UTF-8 throughout: a folder whose name is not goes in as a file URI, which the
  // server reads too, so the file stays loadable.
  std::string entry = folder;
  if (!g_utf8_validate(folder.data(), static_cast<gssize>(folder.size()), nullptr)) {
    gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
    // The conversion returns null for a path that is not absolute; the entry is then empty.
    entry = uri ? uri : "";
    g_free(uri);
  }
  std::vector<Glib::ustring> folders;
  for (const char* id : media_ids) folders.push_back(media_id == id ? entry : get_media_type_folder(id));
  // Replaced after the loop, because the loop still reads the other two folders from the old list.
  media_folders_ = folders;
  if (file_) file_->set_string_list("MediaExport", "uris", folders);
}

bool RygelConfigFile::save() {
  // Without this check a broken file would be overwritten, or a null pointer used.
  if (!file_) {
    HLOG_WARNING(
        "The loaded configuration file %s wasn't valid. Saving isn't allowed to prevent overwriting a broken "
        "rygel.conf.",
        path_.c_str());
    return false;
  }
  try {
    file_->save_to_file(path_);
    return true;
  } catch (const Glib::Error& e) {
    HLOG_WARNING("Saving configuration file %s failed: %s", path_.c_str(), e.what().c_str());
    return false;
  }
}

}  // namespace Sharing::Backend
