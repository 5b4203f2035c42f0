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
#include "photos/metadata/photo-metadata.h"

namespace SaveTemporaries {

namespace {

constexpr size_t kRandomLength = 6;  // as g_mkstemp fills in "XXXXXX"

bool is_random(const std::string& text) {
  return text.size() == kRandomLength &&
         std::all_of(text.begin(), text.end(), [](char c) { return g_ascii_isalnum(c); });
}

// The name of the file a leftover was a save of, without its extension; none for any other name.
// Only the names that carry the save's mark are taken: a hidden file the user keeps beside a photo
// may look like anything else.
std::optional<std::string> saved_stem_of(const std::string& entry) {
  if (entry.size() < 2 || entry[0] != '.') return std::nullopt;
  std::string core = entry.substr(1);
  if (core[0] == '.') {
    // The metadata writer's copy of a save's file: its name behind that writer's own mark.
    const std::string copy_mark = PhotoMetadata::WRITE_COPY_MARK;
    const size_t mark = core.rfind(copy_mark);
    if (mark == std::string::npos || mark == 0 || !is_random(core.substr(mark + copy_mark.size())))
      return std::nullopt;
    core = core.substr(1, mark - 1);
  }
  const std::string save_mark = kMark;
  const size_t mark = core.rfind(save_mark);
  if (mark == std::string::npos || mark == 0) return std::nullopt;
  const std::string rest = core.substr(mark + save_mark.size());
  const size_t dot = rest.find('.');
  if (!is_random(rest.substr(0, dot)) || (dot != std::string::npos && rest.find('.', dot + 1) != std::string::npos))
    return std::nullopt;
  return core.substr(0, mark);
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
  std::string tmpl = Glib::build_filename(dir, "." + stem_of(name) + kMark + "XXXXXX" + ext);
  // Made exclusively and kept: the writers write into this file, and no other can take its name.
  file_ = g_mkstemp_full(tmpl.data(), O_RDWR | O_CLOEXEC, 0666);
  if (file_ < 0) {
    const int saved = errno;
    if (folder_ >= 0) close(folder_);
    throw Glib::FileError(Glib::FileError::Code(g_file_error_from_errno(saved)),
                          Halcyra::format("Unable to create a file in %s: %s", dir.c_str(), g_strerror(saved)));
  }
  path_ = tmpl;
}

Save::~Save() {
  if (file_ >= 0) close(file_);
  if (folder_ >= 0) close(folder_);
}

void remove_stale(const std::string& folder) {
  const int fd = open_folder(folder);
  if (fd < 0) return;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) remove_leftovers(folder, std::nullopt);
  close(fd);
}

}  // namespace SaveTemporaries
