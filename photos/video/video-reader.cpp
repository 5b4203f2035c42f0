/*
 * Gathers what an import needs to know about one video and turns it into a database row.
 * prepare_for_import drives the work: it checks the file, takes a preview frame, then the
 * duration, then the container's metadata, and fills the row from whatever succeeded. The frame
 * comes from a child process that writes an image into a pipe; the duration and the tags' date
 * come from GStreamer. A reader caches frame and duration, and has a tag date only after the
 * duration was read. The helper's name and both time limits are settings shared by the whole
 * process.
 */
#include "photos/video/video-reader.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <giomm/error.h>
#include <giomm/fileinfo.h>
#include <glibmm/fileutils.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <mutex>
#include <optional>
#include <vector>

#include "common/log.h"
#include "common/printf.h"
#include "photos/util/fd.h"

namespace {

// Guards thumbnailer_bin alone, because a string must not be read while another thread replaces
// it. The two limits are atomics and need no lock.
std::mutex settings_mutex;
std::string thumbnailer_bin = "video-thumbnailer";
std::atomic<int> thumbnailer_timeout_ms{10'000};
std::atomic<int> discoverer_timeout_ms{5'000};

// Drops the GObject reference on every way out, including when read_clip_duration raises.
struct DiscovererDeleter {
  void operator()(GstDiscoverer* d) const { g_object_unref(d); }
};
struct DiscovererInfoDeleter {
  void operator()(GstDiscovererInfo* i) const { g_object_unref(i); }
};

// Gives -1 where the kernel lacks the call; run_thumbnailer then looks for the helper's end with
// waitpid instead.
int pidfd_open(pid_t pid) { return int(syscall(SYS_pidfd_open, pid, 0)); }

// Through the pidfd when there is one. The helper is not reaped before this, so its pid cannot have
// been given to another process either way.
void kill_helper(int pidfd, pid_t pid) {
  // Falls through to plain kill when there is no pidfd or the signal could not be sent through it.
  if (pidfd >= 0 && syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0) return;
  kill(pid, SIGKILL);
}

// Milliseconds left before the deadline, at least 0.
int remaining_ms(std::chrono::steady_clock::time_point deadline) {
  // The cast cuts off fractions, so 0.9 ms left counts as 0. The result must not go below 0,
  // because poll takes a negative timeout as "wait for ever".
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? int(left.count()) : 0;
}

// Feeds all of the helper's output to a loader that works out the image format itself. Empty or
// undecodable bytes give a null result and a warning, not an exception.
PixbufPtr decode_image(const std::vector<uint8_t>& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* error = nullptr;
  PixbufPtr pixbuf;
  // After a failed write `error` is already set, so the close is given a null pointer: one GError
  // must not be stored over another.
  bool written = bytes.empty() || gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  // Closing always, so the loader lets go of what it holds even after a failed write.
  bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
  if (written && closed) {
    // The loader owns the pixbuf it returns and is released below, so the result needs a reference
    // of its own.
    pixbuf = PixbufPtr::share(gdk_pixbuf_loader_get_pixbuf(loader));
    if (!pixbuf) error = g_error_new_literal(GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED, "no image");
  }
  if (error) {
    HLOG_WARNING("Error creating pixbuf: %s", error->message);
    g_error_free(error);
    pixbuf = PixbufPtr();
  }
  g_object_unref(loader);
  return pixbuf;
}

}  // namespace

const Halcyra::ErrorDomain& VideoError::domain() {
  static const Halcyra::ErrorDomain domain("video_error-quark");
  return domain;
}

VideoReader::VideoReader(Glib::RefPtr<Gio::File> file) : file_(std::move(file)) {}

// A thread that arrives while another is still inside gst_init waits for it, so GStreamer is ready
// for each caller on return.
void VideoReader::ensure_media_framework() {
  static std::once_flag once;
  std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

void VideoReader::set_thumbnailer_bin(std::string path) {
  std::lock_guard lock(settings_mutex);
  thumbnailer_bin = std::move(path);
}

// Returns a copy made under the lock, so a helper run keeps its name even if the setting changes
// meanwhile.
std::string VideoReader::get_thumbnailer_bin() {
  std::lock_guard lock(settings_mutex);
  return thumbnailer_bin;
}

// The limits are read when a run starts; a change affects the next run and not one under way.
void VideoReader::set_thumbnailer_timeout_ms(int ms) { thumbnailer_timeout_ms = ms; }
int VideoReader::get_thumbnailer_timeout_ms() { return thumbnailer_timeout_ms; }
void VideoReader::set_discoverer_timeout_ms(int ms) { discoverer_timeout_ms = ms; }
int VideoReader::get_discoverer_timeout_ms() { return discoverer_timeout_ms; }

// Judges by the name alone; no file content is passed to the guess, so the file need not exist.
bool VideoReader::is_supported_video_filename(const std::string& filename) {
  gboolean uncertain = false;
  gchar* type = g_content_type_guess(filename.c_str(), nullptr, 0, &uncertain);
  std::string content_type = type ? type : "";
  g_free(type);
  if (content_type.size() <= 5 || content_type.compare(0, 6, "video/") != 0) return false;

  // A name with no dot, or whose last dot is its first character, has no extension to hold against
  // the list below and passes.
  size_t dot = filename.rfind('.');
  if (dot == std::string::npos || dot == 0) return true;
  // Index files that come with video folders.
  gchar* lower = g_utf8_strdown(filename.c_str() + dot + 1, -1);
  // The extension was put in lower case first, so "INDEX.BDMV" becomes "bdmv" and is refused even
  // if its guessed type starts with "video/".
  bool index_file = false;
  for (const char* ext : {"bdm", "bdmv", "cpi", "mpl"})
    if (g_utf8_collate(lower, ext) == 0) index_file = true;
  g_free(lower);
  return !index_file;
}

// A file without a local path yields an empty string here and counts as missing.
bool VideoReader::does_file_exist() const {
  const std::string path = file_->get_path();
  return !path.empty() &&
         (Glib::file_test(path, Glib::FILE_TEST_EXISTS) || Glib::file_test(path, Glib::FILE_TEST_IS_REGULAR));
}

double VideoReader::read_clip_duration() {
  // -1.0 marks a duration not read yet. A failed read raises before the field is set, so the next
  // call tries again.
  if (clip_duration_ != -1.0) return clip_duration_;
  if (!does_file_exist())
    VideoError::domain().raise(
        VideoError::FILE,
        Halcyra::format("video file '%s' does not exist or is inaccessible", file_->get_path().c_str()));

  ensure_media_framework();
  GError* error = nullptr;
  // The limit becomes nanoseconds: 5000 ms times GST_MSECOND (1,000,000) is 5,000,000,000. The
  // cast comes first so the product is computed in 64 bits.
  std::unique_ptr<GstDiscoverer, DiscovererDeleter> discoverer(
      gst_discoverer_new(GstClockTime(get_discoverer_timeout_ms()) * GST_MSECOND, &error));
  std::unique_ptr<GstDiscovererInfo, DiscovererInfoDeleter> info;
  if (discoverer) info.reset(gst_discoverer_discover_uri(discoverer.get(), file_->get_uri().c_str(), &error));
  // An info object can come back although the clip was not read, so its result is checked too.
  // Making an error here sends both kinds of failure down the same path.
  if (info && !error && gst_discoverer_info_get_result(info.get()) != GST_DISCOVERER_OK)
    error = g_error_new_literal(GST_CORE_ERROR, GST_CORE_ERROR_FAILED, "the clip could not be read");
  if (!info || error) {
    // The text is copied before the GError is freed, since raise leaves the function and nothing
    // after it would run.
    std::string message = error ? error->message : "no information";
    if (error) g_error_free(error);
    HLOG_DEBUG("Video read error: %s", message.c_str());
    VideoError::domain().raise(
        VideoError::CONTENTS,
        Halcyra::format("GStreamer couldn't extract clip information: %s", message.c_str()));
  }

  // GStreamer counts in nanoseconds: 12,500,000,000 becomes 12.5 seconds.
  clip_duration_ = double(uint64_t(gst_discoverer_info_get_duration(info.get()))) / 1'000'000'000.0;

  if (const GstTagList* tags = gst_discoverer_info_get_tags(info.get())) {
    GDate* date = nullptr;
    if (gst_tag_list_get_date(tags, GST_TAG_DATE, &date) && date) {
      // The g_date getters below may only be used on a valid date. An invalid one clears the
      // timestamp, while tags without a date leave it alone.
      if (g_date_valid(date)) {
        GDateTime* made = g_date_time_new_local(g_date_get_year(date), g_date_get_month(date),
                                                g_date_get_day(date), 0, 0, 0);
        timestamp_ = made ? std::optional(Glib::wrap(made)) : std::nullopt;
      } else {
        timestamp_ = std::nullopt;
      }
      g_date_free(date);
    }
  }
  return clip_duration_;
}

// The fill colour is in RGBA order, so its last byte, ff, makes the square opaque. gdk_pixbuf_new
// hands over its reference, hence adopt here where decode_image uses share.
PixbufPtr VideoReader::get_noninterpretable_badge() {
  static const PixbufPtr badge = [] {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, true, 8, 128, 128);
    if (pixbuf) gdk_pixbuf_fill(pixbuf, 0x4a4a4aff);
    return PixbufPtr::adopt(pixbuf);
  }();
  return badge;
}

// The badge is cached like a real frame, so this reader does not run a failed helper again. A
// missing file is not cached, and a later call looks for it anew.
PixbufPtr VideoReader::read_preview_frame() {
  if (preview_frame_) return preview_frame_;
  if (!does_file_exist()) return PixbufPtr();
  preview_frame_ = run_thumbnailer(file_->get_path());
  if (!preview_frame_) preview_frame_ = get_noninterpretable_badge();
  return preview_frame_;
}

// Spawns the helper with its output on a pipe, drains the pipe, waits for the exit and decodes.
// Draining must come before waiting: a pipe holds little, and a helper blocked on a full one would
// not end. One deadline covers both reading and waiting.
PixbufPtr VideoReader::run_thumbnailer(const std::string& path) {
  int fds[2];
  // Close-on-exec keeps both ends out of other children this process starts; a stray copy of the
  // write end would hold back the end of the output.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    HLOG_WARNING("Error: unable to open pipe.");
    return PixbufPtr();
  }
  Fd output(fds[0]);
  std::optional<Fd> write_end(std::in_place, fds[1]);

  const std::string helper = get_thumbnailer_bin();
  HLOG_DEBUG("Launching thumbnailer process: %s", helper.c_str());
  const gchar* argv[] = {helper.c_str(), path.c_str(), nullptr};
  GPid pid = 0;
  GError* error = nullptr;
  // DO_NOT_REAP_CHILD leaves the exit status to the waitpid calls below, and SEARCH_PATH lets a
  // bare program name work.
  if (!g_spawn_async_with_pipes_and_fds(
          nullptr, argv, nullptr,
          GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL), nullptr,
          nullptr, -1, write_end->get(), -1, nullptr, nullptr, 0, &pid, nullptr, nullptr, nullptr, &error)) {
    HLOG_DEBUG("Error spawning process: %s", error ? error->message : "");
    if (error) g_error_free(error);
    return PixbufPtr();
  }
  // Only the helper may hold the write end, so its exit is the end of the output.
  write_end.reset();
  HLOG_DEBUG("Spawned thumbnailer, child pid: %d", int(pid));
  Fd pidfd(pidfd_open(pid));

  // A steady clock, so setting the system time neither shortens nor stretches the wait.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(get_thumbnailer_timeout_ms());
  std::vector<uint8_t> bytes;
  bool overdue = false, too_big = false;
  for (;;) {
    // When the helper closes the pipe, poll may report a hangup without POLLIN. `ready` is still
    // positive then, and read returns 0 to end the loop.
    pollfd waiting{output.get(), POLLIN, 0};
    int ready = poll(&waiting, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      overdue = ready == 0;
      break;
    }
    uint8_t buffer[65536];
    ssize_t n = read(output.get(), buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    // Tested before the bytes are added, so the buffer never passes the limit: exactly 67,108,864
    // bytes are accepted, one more is not.
    if (bytes.size() + size_t(n) > MAX_FRAME_BYTES) {
      too_big = true;
      break;
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  // A helper that closed its output may still linger; it gets the rest of the time to end.
  int status = 0;
  bool reaped = false;
  if (!overdue && !too_big) {
    // A pidfd turns readable when its process ends, so poll can wait for that with a time limit,
    // which waitpid lacks.
    if (pidfd.get() >= 0) {
      pollfd ending{pidfd.get(), POLLIN, 0};
      int ready;
      do ready = poll(&ending, 1, remaining_ms(deadline));
      while (ready < 0 && errno == EINTR);
      overdue = ready == 0;
    } else {
      // A kernel without pidfds: look for its end now and then.
      while (!(reaped = waitpid(pid, &status, WNOHANG) == pid) && remaining_ms(deadline) > 0)
        g_usleep(20'000);
      overdue = !reaped;
    }
  }
  if (overdue || too_big) {
    HLOG_DEBUG("Killing thumbnailer process: %d", int(pid));
    kill_helper(pidfd.get(), pid);
  }

  pid_t waited = pid;
  // The WNOHANG loop may have collected the helper already, and its status is then in hand; a
  // second waitpid would fail. Otherwise this one blocks until the helper has ended, killed or
  // not, so no zombie stays behind.
  if (!reaped) {
    do waited = waitpid(pid, &status, 0);
    while (waited < 0 && errno == EINTR);
  }
  g_spawn_close_pid(pid);

  if (waited < 0) {
    HLOG_DEBUG("waitpid returned error code: %d", -errno);
    return PixbufPtr();
  }
  // A helper that was killed or ended by a signal left at most part of an image.
  if (overdue || too_big || !WIFEXITED(status)) return PixbufPtr();
  if (WEXITSTATUS(status) != 0) {
    HLOG_DEBUG("Thumbnailer exited with error code: %d", WEXITSTATUS(status));
    return PixbufPtr();
  }
  return decode_image(bytes);
}

// Reads the container afresh on each call; unlike frame and duration, nothing is kept in the
// reader.
std::shared_ptr<VideoMetadata> VideoReader::read_metadata() {
  auto metadata = std::make_shared<VideoMetadata>();
  metadata->read_from_file(Gio::File::create_for_path(file_->get_path()));
  return metadata;
}

// A file that is gone, not regular or of an unsupported name stops the import. A missing frame, an
// unreadable clip or failing metadata does not: the row is filled with fallback values.
ImportResult VideoReader::prepare_for_import(VideoImportParams& params) {
  Glib::RefPtr<Gio::FileInfo> info;
  try {
    info = params.file->query_info("standard::*,time::*,id::file,id::filesystem,etag::value",
                                   Gio::FILE_QUERY_INFO_NOFOLLOW_SYMLINKS);
  } catch (const Glib::Error&) {
    return ImportResult::FILE_ERROR;
  }
  // The query does not follow symbolic links, so a link to a video ends here as well.
  if (info->get_file_type() != Gio::FILE_TYPE_REGULAR) return ImportResult::NOT_A_FILE;
  if (!is_supported_video_file(params.file)) {
    HLOG_MESSAGE("Not importing %s: file is marked as a video file but doesn't have asupported extension",
                 params.file->get_path().c_str());
    return ImportResult::UNSUPPORTED_FORMAT;
  }

  const int64_t timestamp = int64_t(info->get_attribute_uint64(G_FILE_ATTRIBUTE_TIME_MODIFIED));
  // Starts from the caller's override. A nonzero creation time in the container replaces it, and
  // the tags' date is used only if the result is still 0. With an override of 1000 and a container
  // time of 0, it stays 1000.
  int64_t exposure_time = params.exposure_time_override;
  std::optional<std::string> title = std::string(), comment = std::string();

  VideoReader reader(params.file);
  PixbufPtr preview = reader.read_preview_frame();
  double duration = 0;
  bool interpretable = true;
  try {
    duration = reader.read_clip_duration();
  } catch (const Glib::Error& error) {
    // Only a missing file ends the import. A CONTENTS error keeps the video, marked not
    // interpretable and with duration 0.
    if (VideoError::domain().matches(error, VideoError::FILE)) return ImportResult::FILE_ERROR;
    interpretable = false;
    duration = 0;
  }

  try {
    auto metadata = reader.read_metadata();
    if (auto created = metadata->get_creation_date_time(); created && created->get_timestamp() != 0)
      exposure_time = created->get_timestamp();
    if (auto t = metadata->get_title()) title = t;
    if (auto c = metadata->get_comment()) comment = c;
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Unable to read video metadata: %s", error.what().c_str());
  }
  // Relies on read_clip_duration having run above, since that is what sets the reader's timestamp.
  if (exposure_time == 0 && reader.get_timestamp()) exposure_time = reader.get_timestamp()->to_unix();

  VideoRow& row = params.row;
  row.video_id = VideoID();
  row.filepath = params.file->get_path();
  row.filesize = info->get_size();
  row.timestamp = timestamp;
  // The size is the preview's. When the helper gave no image that is the badge, so the row says
  // 128 by 128.
  row.width = preview ? gdk_pixbuf_get_width(preview.get()) : 0;
  row.height = preview ? gdk_pixbuf_get_height(preview.get()) : 0;
  row.clip_duration = duration;
  row.is_interpretable = interpretable;
  row.exposure_time = exposure_time;
  row.import_id = params.import_id.id;
  row.event_id = EventID();
  row.md5 = params.md5;
  row.time_created = 0;
  row.title = title;
  row.comment = comment;
  row.backlinks = std::string();
  row.time_reimported = 0;
  row.flags = 0;

  // The pointer passed in only signals that thumbnails are wanted. It is replaced by a new object,
  // so the caller must take the result from params and not from its old pointer.
  if (params.thumbnails) {
    params.thumbnails = std::make_shared<Thumbnails>();
    if (preview) ThumbnailCache::generate_for_video_frame(*params.thumbnails, preview.get());
  }
  return ImportResult::SUCCESS;
}
