/*
 * Claims, measures, lists and deletes files through GIO, and carries extended attributes, owner
 * and mode between files through system calls. The GIO functions report failure by exception and
 * query with NOFOLLOW, so a link shows as a link; the two copy functions take plain paths, follow
 * links and return an errno. Unique names rest on claiming: generate_unique_file builds candidates
 * from the parts of disassemble_filename and lets claim_file decide which one is free.
 */
#include "file-utilities.h"

#include <giomm/fileenumerator.h>
#include <giomm/fileoutputstream.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "common/log.h"
#include "common/printf.h"

namespace {

constexpr auto NOFOLLOW = Gio::FILE_QUERY_INFO_NOFOLLOW_SYMLINKS;

// The same refusal can arrive in GLib's file error domain or in GIO's; codes are only comparable
// within their own domain.
bool is_permission_error(const Glib::Error& error) {
  if (error.domain() == G_FILE_ERROR) return error.code() == G_FILE_ERROR_ACCES || error.code() == G_FILE_ERROR_PERM;
  return error.domain() == G_IO_ERROR && error.code() == G_IO_ERROR_PERMISSION_DENIED;
}

bool is_cancellation(const Glib::Error& error) {
  return error.domain() == G_IO_ERROR && error.code() == G_IO_ERROR_CANCELLED;
}

}  // namespace

int copy_extended_attributes(const std::string& from, const std::string& to) {
  std::vector<char> names;
  // The list may grow between the call that asks its size and the one that reads it. ERANGE
  // reports that, and the loop asks for the size again.
  for (;;) {
    const ssize_t size = listxattr(from.c_str(), nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? 0 : errno;
    names.resize(size_t(size));
    // A size of 0 would make this another size query, so an empty list is not read; the loop over
    // names then does nothing.
    const ssize_t got = size ? listxattr(from.c_str(), names.data(), names.size()) : 0;
    if (got >= 0) {
      names.resize(size_t(got));
      break;
    }
    if (errno != ERANGE) return errno;
  }
  std::vector<char> value;
  // Names lie end to end, each closed by a zero byte: "user.a" and "user.bc" fill 15 bytes, and
  // `at` goes 0, 7, 15.
  for (size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
    const char* name = &names[at];
    const bool users = std::strncmp(name, "user.", 5) == 0;
    ssize_t length = -1;
    // Same retry as for the list, since a value can grow between the two calls as well.
    for (;;) {
      length = getxattr(from.c_str(), name, nullptr, 0);
      if (length < 0) break;
      value.resize(size_t(length));
      length = length ? getxattr(from.c_str(), name, value.data(), value.size()) : 0;
      if (length >= 0 || errno != ERANGE) break;
    }
    // Gone meanwhile, or the system's own that this user may not read.
    if (length < 0) {
      // ENODATA means the attribute was removed after the listing, which is no failure even for a
      // "user." one.
      if (users && errno != ENODATA) return errno;
      continue;
    }
    if (setxattr(to.c_str(), name, value.data(), size_t(length), 0) != 0 && users) return errno;
  }
  return 0;
}

int copy_owner_and_mode(const std::string& from, const std::string& to) {
  struct stat old {}, now {};
  if (stat(from.c_str(), &old) != 0 || stat(to.c_str(), &now) != 0) return errno;
  // EINVAL: an owner this system's user namespace does not map.
  auto refused = [](int code) { return code == EPERM || code == EINVAL; };
  // Skipped when owner and group already agree, so an ordinary user copying a file of their own
  // makes no call that could be refused.
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && chown(to.c_str(), old.st_uid, old.st_gid) != 0) {
    if (!refused(errno)) return errno;
    // Owner and group are refused together, yet the group alone may be allowed. An owner of -1
    // tells chown to leave the owner as it is.
    if (now.st_gid != old.st_gid && chown(to.c_str(), uid_t(-1), old.st_gid) != 0 && !refused(errno)) return errno;
  }
  // After the owner: a change of owner may clear the set-id bits. A file system without permissions
  // refuses them, as it refuses an owner.
  return chmod(to.c_str(), old.st_mode & 07777) != 0 && !refused(errno) ? errno : 0;
}

bool claim_file(const Glib::RefPtr<Gio::File>& file) {
  try {
    // Creation fails if the name exists, so test and claim are one step: of two callers after the
    // same name, only one gets true.
    Glib::RefPtr<Gio::FileOutputStream> stream = file->create_file(Gio::FILE_CREATE_NONE);
    stream->close();
    return true;
  } catch (const Glib::Error& error) {
    if (error.domain() == G_IO_ERROR && error.code() == G_IO_ERROR_EXISTS) return false;
    HLOG_WARNING("claim_file %s: %s", file->get_path().c_str(), error.what().c_str());
    throw;
  }
}

std::pair<std::string, std::optional<std::string>> disassemble_filename(const std::string& name) {
  size_t dot = name.rfind('.');
  // npos is tested before the position is used; a dot at 0 belongs to the name, so ".hidden" stays
  // whole.
  if (dot == std::string::npos || dot == 0) return {name, std::nullopt};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

Glib::RefPtr<Gio::File> generate_unique_file(const Glib::RefPtr<Gio::File>& folder, const std::string& name,
                                             bool& collision) {
  collision = false;
  Glib::RefPtr<Gio::File> file = folder->get_child(name);
  if (claim_file(file)) return file;

  collision = true;
  auto [base, extension] = disassemble_filename(name);
  // With "photo.jpg" and "photo_1.jpg" present, the result is "photo_2.jpg". Only an existing file
  // moves the search on; another error from claim_file, such as a folder without write permission,
  // ends it by exception.
  for (int n = 1; n < INT_MAX; ++n) {
    std::string candidate =
        extension ? Halcyra::format("%s_%d.%s", base.c_str(), n, extension->c_str()) : Halcyra::format("%s_%d", base.c_str(), n);
    file = folder->get_child(candidate);
    if (claim_file(file)) return file;
  }
  HLOG_WARNING("generate_unique_filename %s for %s: unable to claim file", folder->get_path().c_str(), name.c_str());
  return {};
}

int64_t query_total_file_size(const Glib::RefPtr<Gio::File>& file, const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  Gio::FileType type = file->query_file_type(NOFOLLOW);
  if (type == Gio::FILE_TYPE_REGULAR) {
    try {
      return file->query_info(cancellable, G_FILE_ATTRIBUTE_STANDARD_SIZE, NOFOLLOW)->get_size();
    } catch (const Glib::Error& error) {
      // Must come before the fallback to 0, or a cancelled count would pass for a finished,
      // smaller one.
      if (is_cancellation(error)) throw;
      HLOG_DEBUG("Unable to query filesize for %s: %s", file->get_path().c_str(), error.what().c_str());
      return 0;
    }
  }
  // Links, special files and missing files end here. As links are not entered, one pointing back
  // up the tree cannot make the recursion endless.
  if (type != Gio::FILE_TYPE_DIRECTORY) return 0;

  Glib::RefPtr<Gio::FileEnumerator> children;
  try {
    children = file->enumerate_children(cancellable, G_FILE_ATTRIBUTE_STANDARD_NAME, NOFOLLOW);
  } catch (const Glib::Error& error) {
    // Covers opening the listing only; an error while reading entries further down reaches the
    // caller.
    if (is_permission_error(error)) return 0;
    throw;
  }
  int64_t total = 0;
  while (Glib::RefPtr<Gio::FileInfo> info = children->next_file(cancellable))
    total += query_total_file_size(file->get_child(info->get_name()), cancellable);
  return total;
}

void delete_all_files(const Glib::RefPtr<Gio::File>& folder, const std::vector<std::string>& keep,
                      const std::function<bool(uint64_t, uint64_t, bool)>& monitor, uint64_t expected_total,
                      const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  if (folder->query_file_type(NOFOLLOW) != Gio::FILE_TYPE_DIRECTORY)
    throw Gio::Error(Gio::Error::NOT_DIRECTORY, Halcyra::format("%s is not a directory", folder->get_path().c_str()));

  Glib::RefPtr<Gio::FileEnumerator> children = folder->enumerate_children(
      cancellable, G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE, NOFOLLOW);
  uint64_t attempts = 0;
  while (Glib::RefPtr<Gio::FileInfo> info = children->next_file(cancellable)) {
    // The type comes from the listing, made without following links, so a link to a regular file
    // is passed over too.
    if (info->get_file_type() != Gio::FILE_TYPE_REGULAR) continue;
    if (std::find(keep.begin(), keep.end(), info->get_name()) != keep.end()) continue;
    Glib::RefPtr<Gio::File> child = folder->get_child(info->get_name());
    try {
      child->remove();
    } catch (const Glib::Error& error) {
      HLOG_WARNING("Unable to delete file %s: %s", child->get_path().c_str(), error.what().c_str());
    }
    // Failed deletions count as attempts, while kept names, sub-folders and links do not.
    ++attempts;
    if (monitor && expected_total > 0) monitor(attempts, expected_total, true);
  }
}

int64_t query_file_modified(const Glib::RefPtr<Gio::File>& file) {
  // Without following links, this is the time of the link itself, not of its target.
  Glib::RefPtr<Gio::FileInfo> info = file->query_info(G_FILE_ATTRIBUTE_TIME_MODIFIED, NOFOLLOW);
  return static_cast<int64_t>(info->get_attribute_uint64(G_FILE_ATTRIBUTE_TIME_MODIFIED));
}

bool query_is_directory(const Glib::RefPtr<Gio::File>& file) {
  return file->query_file_type(NOFOLLOW) == Gio::FILE_TYPE_DIRECTORY;
}

bool query_is_directory_empty(const Glib::RefPtr<Gio::File>& folder) {
  if (!query_is_directory(folder)) return false;
  Glib::RefPtr<Gio::FileEnumerator> children = folder->enumerate_children(G_FILE_ATTRIBUTE_STANDARD_NAME, NOFOLLOW);
  // One entry is enough to decide, so a large folder is not read through.
  return !children->next_file();
}

int count_files_in_directory(const Glib::RefPtr<Gio::File>& folder) {
  if (!query_is_directory(folder)) return 0;
  Glib::RefPtr<Gio::FileEnumerator> children = folder->enumerate_children("standard::*", NOFOLLOW);
  int count = 0;
  while (children->next_file()) ++count;
  return count;
}

std::string get_display_pathname(const Glib::RefPtr<Gio::File>& file) {
  std::string path = file->get_parse_name();
  std::string home = Glib::get_home_dir();
  if (path == home) return "~";
  if (!home.empty() && path.compare(0, home.size(), home) == 0) return "~" + path.substr(home.size());
  return path;
}

std::string strip_pretty_path(const std::string& path) {
  if (path.empty() || path[0] != '~') return path;
  return Glib::get_home_dir() + path.substr(1);
}

std::optional<std::string> get_file_info_id(const Glib::RefPtr<Gio::FileInfo>& info) {
  // Tested first because the attribute is present only if the query asked for it and the file
  // system supplies it.
  if (!info->has_attribute(G_FILE_ATTRIBUTE_ID_FILE)) return std::nullopt;
  return info->get_attribute_string(G_FILE_ATTRIBUTE_ID_FILE);
}

void skip_uint64(const Glib::RefPtr<Gio::InputStream>& stream, uint64_t count) {
  constexpr uint64_t LARGEST_REQUEST = INT64_MAX;
  while (count > 0) {
    // A count of 2^63 + 5 is split into requests of 2^63 - 1 and 6.
    uint64_t request = std::min(count, LARGEST_REQUEST);
    stream->skip(request);
    count -= request;
  }
}

bool file_equal(const Glib::RefPtr<Gio::File>& a, const Glib::RefPtr<Gio::File>& b) {
  return a && b && a->equal(b);
}

// Equal files must hash alike, so this has to stay in step with file_equal: g_file_hash is the
// partner of the comparison used there. Null is tested first because it has no object to pass on.
unsigned file_hash(const Glib::RefPtr<Gio::File>& file) {
  return file ? g_file_hash(file->gobj()) : 0;
}
