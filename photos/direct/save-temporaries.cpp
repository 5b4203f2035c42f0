#include "photos/direct/save-temporaries.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <vector>

#include "common/printf.h"
#include "photos/formats/photo-file-format-driver.h"

namespace SaveTemporaries {

namespace {

constexpr size_t kRandomLength = 6;  // as g_mkstemp fills in "XXXXXX"

bool is_random(const std::string& text) {
  return text.size() == kRandomLength &&
         std::all_of(text.begin(), text.end(), [](char c) { return g_ascii_isalnum(c); });
}

bool is_image_extension(const std::string& extension) {
  for (PhotoFileFormat format : photo_file_format_get_supported())
    if (auto properties = photo_file_format_get_properties(format);
        properties && properties->is_recognized_extension(extension))
      return true;
  return false;
}

// The name of the file a leftover was a save of, without its extension; none for any other name.
std::optional<std::string> saved_stem_of(const std::string& entry) {
  if (entry.size() < 2 || entry[0] != '.') return std::nullopt;
  std::string core = entry.substr(1);
  if (core[0] == '.') {
    // The metadata writer's copy of a save's file: its name, a dot and six random characters.
    const size_t dot = core.rfind('.');
    if (dot == std::string::npos || dot == 0 || !is_random(core.substr(dot + 1))) return std::nullopt;
    core = core.substr(1, dot - 1);
  }
  const size_t dot = core.rfind('.');
  if (dot == std::string::npos || !is_image_extension(core.substr(dot + 1))) return std::nullopt;
  const std::string token = core.substr(0, dot);
  if (token.size() < kRandomLength + 2 || token[token.size() - kRandomLength - 1] != '-' ||
      !is_random(token.substr(token.size() - kRandomLength)))
    return std::nullopt;
  return token.substr(0, token.size() - kRandomLength - 1);
}

std::string stem_of(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Removes the leftovers of the file named `stem`, or with none, of every file the folder has.
// Only called with the folder's exclusive lock held.
void remove_leftovers(const std::string& folder, const std::optional<std::string>& stem) {
  GDir* listing = g_dir_open(folder.c_str(), 0, nullptr);
  if (!listing) return;
  std::vector<std::pair<std::string, std::string>> leftovers;  // name, stem
  std::set<std::string> stems;
  while (const gchar* name = g_dir_read_name(listing)) {
    if (const auto saved = saved_stem_of(name))
      leftovers.emplace_back(name, *saved);
    else if (name[0] != '.')
      stems.insert(stem_of(name));
  }
  g_dir_close(listing);
  for (const auto& [name, saved] : leftovers) {
    // Without a stem asked for, only what saves of files the folder still has left is taken.
    if (stem ? saved != *stem : !stems.count(saved)) continue;
    const std::string path = Glib::build_filename(folder, name);
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) g_unlink(path.c_str());
  }
}

int open_folder(const std::string& folder) {
  return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

Save::Save(const std::string& target) {
  const std::string dir = Glib::path_get_dirname(target);
  const std::string name = Glib::path_get_basename(target);
  folder_ = open_folder(dir);
  if (folder_ >= 0) {
    if (flock(folder_, LOCK_EX | LOCK_NB) == 0) remove_leftovers(dir, stem_of(name));
    // A folder that cannot be locked (some network file systems) is saved into without the sweep.
    if (flock(folder_, LOCK_SH) != 0) {
      close(folder_);
      folder_ = -1;
    }
  }
  const size_t dot = name.rfind('.');
  const std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  std::string tmpl = Glib::build_filename(dir, "." + stem_of(name) + "-XXXXXX" + ext);
  const int fd = g_mkstemp_full(tmpl.data(), O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int saved = errno;
    if (folder_ >= 0) close(folder_);
    throw Glib::FileError(Glib::FileError::Code(g_file_error_from_errno(saved)),
                          Halcyra::format("Unable to create a file in %s: %s", dir.c_str(), g_strerror(saved)));
  }
  // Only the name is kept: a writer that replaced an existing file would go through a temporary of
  // its own, which no sweep would know.
  close(fd);
  g_unlink(tmpl.c_str());
  path_ = tmpl;
}

Save::~Save() {
  if (folder_ >= 0) close(folder_);
}

void remove_stale(const std::string& folder) {
  const int fd = open_folder(folder);
  if (fd < 0) return;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) remove_leftovers(folder, std::nullopt);
  close(fd);
}

}  // namespace SaveTemporaries
