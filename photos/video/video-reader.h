#pragma once
// What the library asks of one video file: whether its name marks a video we take, how long it runs
// and which date its tags carry (GStreamer's discoverer, bounded at 5 s), its first picture (made by
// the outside helper "video-thumbnailer", which writes one image to its standard output) and the
// creation time its container holds. Also prepares a video's new row and thumbnails for import.
//
// A reader belongs to the thread that made it. The helper is read on that thread with a deadline and
// killed through a pidfd when it runs past it, so no main loop is needed and no reused pid is hit.
#include <giomm/file.h>
#include <glibmm/datetime.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/error-domain.h"
#include "photos/db/video-table.h"
#include "photos/imaging/pixbuf-ptr.h"
#include "photos/photo/photo-import.h"
#include "photos/photo/thumbnail-cache.h"
#include "photos/video/video-metadata.h"

struct VideoError {
  enum Code {
    FILE = 0,      // the file does not exist or is not accessible
    CONTENTS = 1,  // the discoverer cannot read the clip
  };
  // "video_error-quark"
  static const Halcyra::ErrorDomain& domain();
};

// The unit of work of one video import: the file, its batch and checksum in, the row (and, when asked
// for, fresh thumbnails) out.
struct VideoImportParams {
  VideoImportParams(Glib::RefPtr<Gio::File> file, ImportID import_id, std::string md5,
                    std::shared_ptr<Thumbnails> thumbnails = nullptr, int64_t exposure_time_override = 0)
      : file(std::move(file)),
        import_id(import_id),
        md5(std::move(md5)),
        exposure_time_override(exposure_time_override),
        thumbnails(std::move(thumbnails)) {}

  Glib::RefPtr<Gio::File> file;
  ImportID import_id;
  std::string md5;
  int64_t exposure_time_override = 0;
  std::shared_ptr<Thumbnails> thumbnails;
  VideoRow row;
};

class VideoReader {
 public:
  explicit VideoReader(Glib::RefPtr<Gio::File> file);

  // Starts GStreamer once per process; every reader and the collection call it.
  static void ensure_media_framework();

  static bool is_supported_video_filename(const std::string& filename);
  static bool is_supported_video_file(const Glib::RefPtr<Gio::File>& file) {
    return is_supported_video_filename(file->get_basename());
  }

  // Seconds; kept once read. Raises VideoError.
  double read_clip_duration();
  // The helper's frame, or the badge of videos that cannot be decoded; kept once made. Null when the
  // file does not exist.
  PixbufPtr read_preview_frame();
  // Raises Gio::Error NOT_SUPPORTED for a file of neither container layout.
  std::shared_ptr<VideoMetadata> read_metadata();
  // The local midnight of the tags' "date", once the duration was read.
  std::optional<Glib::DateTime> get_timestamp() const { return timestamp_; }

  static ImportResult prepare_for_import(VideoImportParams& params);

  // The helper program; "video-thumbnailer" on the search path until start-up names it.
  static void set_thumbnailer_bin(std::string path);
  static std::string get_thumbnailer_bin();
  // How long the helper may run before it is killed (10 s).
  static void set_thumbnailer_timeout_ms(int ms);
  static int get_thumbnailer_timeout_ms();
  // How long the discoverer may take over one file (5 s).
  static void set_discoverer_timeout_ms(int ms);
  static int get_discoverer_timeout_ms();
  // At most this much of the helper's output is taken.
  static constexpr size_t MAX_FRAME_BYTES = 64u << 20;

  // The image shown for videos that cannot be decoded; made once and shared.
  static PixbufPtr get_noninterpretable_badge();

  // The helper's image of the video at `path`; null when there is none in time.
  static PixbufPtr run_thumbnailer(const std::string& path);

 private:
  bool does_file_exist() const;

  double clip_duration_ = -1.0;
  PixbufPtr preview_frame_;
  Glib::RefPtr<Gio::File> file_;
  std::optional<Glib::DateTime> timestamp_;
};
