#pragma once
// The import pool's two jobs of a batch import and what they hand back to the main loop: one prepared
// file copied into the library (or kept in place) and read for its row and thumbnails; then, once the
// main loop has made the photo or video, its thumbnails written to the cache. Neither touches a
// collection or a row.
#include <giomm/file.h>

#include <memory>

#include "photos/import/background-import-job.h"
#include "photos/import/prepare-files-job.h"
#include "photos/photo/photo-import.h"
#include "photos/photo/thumbnail-cache.h"
#include "photos/video/video-reader.h"

class MediaSource;

// A file read and ready to become a library item.
class ReadyForImport {
 public:
  // Exactly one of the parameters is set, the one for the prepared file's kind.
  ReadyForImport(Glib::RefPtr<Gio::File> final_file, std::shared_ptr<PreparedFile> prepared_file,
                 std::shared_ptr<PhotoImportParams> photo_import_params,
                 std::shared_ptr<VideoImportParams> video_import_params,
                 std::shared_ptr<BatchImportResult> batch_result);

  std::shared_ptr<Thumbnails> get_thumbnails() const;
  // The batch was cancelled after the file was read: deletes a library copy and answers the
  // USER_ABORT result that replaces `batch_result`.
  std::shared_ptr<BatchImportResult> abort();

  // The copy in the library folder, or the prepared file itself.
  Glib::RefPtr<Gio::File> final_file;
  std::shared_ptr<PreparedFile> prepared_file;
  std::shared_ptr<PhotoImportParams> photo_import_params;
  std::shared_ptr<VideoImportParams> video_import_params;
  std::shared_ptr<BatchImportResult> batch_result;
  bool is_video;
};

class PreparedFileImportJob : public BackgroundImportJob {
 public:
  PreparedFileImportJob(std::shared_ptr<void> owner, std::shared_ptr<PreparedFile> prepared_file,
                        ImportID import_id, Callback completion_callback, Glib::RefPtr<Gio::Cancellable> cancellable,
                        Callback cancellation_callback);

  void execute() override;

  // Exactly one is set when the job's completion or cancellation is delivered; `not_ready` only when
  // the job never ran.
  std::shared_ptr<PreparedFile> not_ready;
  std::shared_ptr<ReadyForImport> ready;
  std::shared_ptr<BatchImportResult> failed;

 private:
  ImportID import_id_;
};

// A new library item on its way to its thumbnails, then to the display and the library.
class CompletedImportObject {
 public:
  CompletedImportObject(std::shared_ptr<MediaSource> source, std::shared_ptr<Thumbnails> thumbnails,
                        std::shared_ptr<BatchImportJob> original_job, std::shared_ptr<BatchImportResult> batch_result);

  // Released once written.
  std::shared_ptr<Thumbnails> thumbnails;
  std::shared_ptr<BatchImportResult> batch_result;
  std::shared_ptr<MediaSource> source;
  std::shared_ptr<BatchImportJob> original_job;
  // The 360-pixel thumbnail, shown when the item is announced.
  PixbufPtr user_preview;
  // What the import came from, and the copies it made in the library folder (none when imported in
  // place): an import undone after its row was made takes its copies with it.
  std::shared_ptr<PreparedFile> prepared_file;
  std::vector<Glib::RefPtr<Gio::File>> library_copies;
};

class ThumbnailWriterJob : public BackgroundImportJob {
 public:
  // The object must carry its thumbnails.
  ThumbnailWriterJob(std::shared_ptr<void> owner, std::shared_ptr<CompletedImportObject> completed_import_source,
                     Callback completion_callback, Glib::RefPtr<Gio::Cancellable> cancellable,
                     Callback cancellation_callback);

  void execute() override;

  std::shared_ptr<CompletedImportObject> completed_import_source;
};
