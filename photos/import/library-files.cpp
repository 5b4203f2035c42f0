#include "photos/import/library-files.h"

#include <fcntl.h>
#include <giomm/fileinfo.h>
#include <glibmm/ustring.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <vector>

#include "common/log.h"
#include "common/printf.h"
#include "photos/config/config-facade.h"
#include "photos/formats/photo-file-adapter.h"
#include "photos/formats/photo-file-format.h"
#include "photos/import/library-monitor.h"
#include "photos/main/app-dirs.h"
#include "photos/metadata/photo-metadata.h"
#include "photos/util/fd.h"
#include "photos/util/file-utilities.h"
#include "photos/video/video-reader.h"

namespace {

std::mutex copy_lock;
LibraryFiles::CopyFunc copy_override;

std::shared_ptr<MediaMetadata> read_metadata(const Glib::RefPtr<Gio::File>& src) {
  try {
    if (VideoReader::is_supported_video_file(src)) return VideoReader(src).read_metadata();
    PhotoFileFormat format = photo_file_format_get_by_file_extension(src);
    if (format == PhotoFileFormat::UNKNOWN || !photo_file_format_find_driver(format)) return nullptr;
    if (auto reader = photo_file_format_create_reader(format, src->get_path())) return reader->read_metadata();
  } catch (const Glib::Error&) {
  }
  return nullptr;
}

[[noreturn]] void throw_errno(int code, const char* doing, const std::string& path) {
  throw Gio::Error(static_cast<Gio::Error::Code>(g_io_error_from_errno(code)),
                   Halcyra::format("Error %s %s: %s", doing, path.c_str(), g_strerror(code)));
}

// Copies the bytes into the destination's own file, claimed empty before. An overwriting copy would
// write a fresh file beside it and sync that before putting it in place, which keeps an old content
// safe but here only waits on the disk for every photo: the original stays where it was.
void copy_into_claimed(const std::string& from, const std::string& to) {
  const Fd in(open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) throw_errno(errno, "opening", from);
  Fd out(open(to.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
  if (out.get() < 0) throw_errno(errno, "opening", to);
  bool in_kernel = true;
  std::vector<char> buffer;
  for (;;) {
    ssize_t n = -1;
    if (in_kernel) {
      n = copy_file_range(in.get(), nullptr, out.get(), nullptr, 1 << 30, 0);
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        // Another file system, or one without the call: the bytes go through here. Nothing was
        // written yet by a call that failed so.
        in_kernel = false;
        buffer.resize(1 << 20);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw_errno(errno, "copying to", to);
    } else {
      n = read(in.get(), buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw_errno(errno, "reading", from);
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = write(out.get(), buffer.data() + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) throw_errno(errno, "writing", to);
        done += w;
      }
    }
    if (n == 0) break;
  }
  // A write the file system could not place shows at the close.
  if (close(out.release()) != 0) throw_errno(errno, "writing", to);
}

void copy_file(const Glib::RefPtr<Gio::File>& src, const Glib::RefPtr<Gio::File>& dest,
               const Gio::File::SlotFileProgress& progress) {
  LibraryFiles::CopyFunc copy;
  {
    std::lock_guard guard(copy_lock);
    copy = copy_override;
  }
  if (copy) return copy(src, dest);
  const auto flags = Gio::FILE_COPY_OVERWRITE | Gio::FILE_COPY_ALL_METADATA;
  const std::string from = src->get_path(), to = dest->get_path();
  if (progress) {
    src->copy(dest, progress, flags);
  } else if (from.empty() || to.empty()) {
    src->copy(dest, flags);
  } else {
    copy_into_claimed(from, to);
    // The times, the mode and the extended attributes, as a copy of the whole file keeps them; one
    // that cannot be set here (another user's ownership) fails no copy.
    try {
      src->copy_attributes(dest, Gio::FILE_COPY_ALL_METADATA);
    } catch (const Glib::Error& error) {
      HLOG_DEBUG("Not every attribute of %s was copied: %s", from.c_str(), error.what().c_str());
    }
  }
}

}  // namespace

Glib::RefPtr<Gio::File> LibraryFiles::generate_unique_file(const std::string& basename,
                                                           const std::shared_ptr<MediaMetadata>& metadata,
                                                           int64_t timestamp, bool& collision) {
  collision = false;
  if (metadata)
    if (auto date_time = metadata->get_creation_date_time()) timestamp = date_time->get_timestamp();
  // Nothing tells when the picture was made: it is filed under the day it came in, not under 1970.
  if (timestamp == 0) timestamp = std::time(nullptr);

  Glib::RefPtr<Gio::File> dir = AppDirs::get_baked_import_dir(static_cast<std::time_t>(timestamp));
  try {
    dir->make_directory_with_parents();
  } catch (const Gio::Error& error) {
    if (error.code() != Gio::Error::EXISTS) throw;
  }
  std::string name = basename;
  if (ConfigFacade::get_instance()->get_use_lowercase_filenames()) name = Glib::ustring(name).lowercase();
  return ::generate_unique_file(dir, name, collision);
}

Glib::RefPtr<Gio::File> LibraryFiles::duplicate(const Glib::RefPtr<Gio::File>& src,
                                                const Gio::File::SlotFileProgress& progress, bool blacklist) {
  int64_t timestamp = 0;
  try {
    timestamp = query_file_modified(src);
  } catch (const Glib::Error& error) {
    HLOG_CRITICAL("Unable to access file modification for %s: %s", src->get_path().c_str(), error.what().c_str());
  }
  bool collision = false;
  Glib::RefPtr<Gio::File> dest = generate_unique_file(src->get_basename(), read_metadata(src), timestamp, collision);
  if (!dest) throw Glib::Error(G_FILE_ERROR, G_FILE_ERROR_FAILED, "Unable to generate unique pathname for destination");

  if (blacklist) LibraryMonitor::blacklist_file(dest, "LibraryFiles.duplicate");
  try {
    copy_file(src, dest, progress);
  } catch (const Glib::Error& error) {
    HLOG_MESSAGE("There was a problem copying %s: %s", src->get_path().c_str(), error.what().c_str());
    // What a failed copy leaves is no picture: the claimed name goes with it.
    try {
      dest->remove();
    } catch (const Glib::Error&) {
    }
    if (blacklist) LibraryMonitor::unblacklist_file(dest);
    throw;
  }
  if (blacklist) LibraryMonitor::unblacklist_file(dest);

  try {
    auto info = dest->query_info(G_FILE_ATTRIBUTE_UNIX_MODE, Gio::FILE_QUERY_INFO_NOFOLLOW_SYMLINKS);
    const guint32 mode = info->get_attribute_uint32(G_FILE_ATTRIBUTE_UNIX_MODE) | 0600;
    if (!dest->set_attribute_uint32(G_FILE_ATTRIBUTE_UNIX_MODE, mode, Gio::FILE_QUERY_INFO_NOFOLLOW_SYMLINKS))
      HLOG_WARNING("Could not make file writable");
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Could not make file writable: %s", error.what().c_str());
  }
  return dest;
}

void LibraryFiles::internal_set_copy(CopyFunc copy) {
  std::lock_guard guard(copy_lock);
  copy_override = std::move(copy);
}
