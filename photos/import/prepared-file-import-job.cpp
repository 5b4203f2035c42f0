/*
 * Does the worker side of importing one prepared file. `PreparedFileImportJob` copies it into the
 * library if asked, has the photo or video reader work on its parameters, and leaves either a
 * `ReadyForImport` or a failed result; once an item exists, `ThumbnailWriterJob` stores its
 * thumbnails and writes the outcome into the batch result held by the completed object. Clean-up
 * after a failed read or an abort compares the final file with the prepared one, because an
 * in-place import works on the user's own file, which must survive.
 */
#include "photos/import/prepared-file-import-job.h"

#include "common/log.h"
#include "photos/import/import-result.h"
#include "photos/import/library-files.h"
#include "photos/media/media-source.h"
#include "photos/photo/photo.h"

namespace {

// `debug` is a format taking the path, `warning` one taking the path and the error's text. A
// deletion that fails is logged and goes no further, so the caller's own result stands.
void delete_copy(const Glib::RefPtr<Gio::File>& copy, const char* debug, const char* warning) {
  HLOG_DEBUG(debug, copy->get_path().c_str());
  try {
    copy->remove();
  } catch (const Glib::Error& error) {
    HLOG_WARNING(warning, copy->get_path().c_str(), error.what().c_str());
  }
}

}  // namespace

// `is_video` reads the member, since the parameter is moved from by then; it relies on
// `prepared_file` being declared before it in the class.
ReadyForImport::ReadyForImport(Glib::RefPtr<Gio::File> final_file, std::shared_ptr<PreparedFile> prepared_file,
                               std::shared_ptr<PhotoImportParams> photo_import_params,
                               std::shared_ptr<VideoImportParams> video_import_params,
                               std::shared_ptr<BatchImportResult> batch_result)
    : final_file(std::move(final_file)),
      prepared_file(std::move(prepared_file)),
      photo_import_params(std::move(photo_import_params)),
      video_import_params(std::move(video_import_params)),
      batch_result(std::move(batch_result)),
      is_video(this->prepared_file->is_video) {
  // `get_thumbnails` dereferences the video parameters whenever the photo ones are null, so the
  // one that fits the kind must be there and the other must not.
  if (is_video && !(this->video_import_params && !this->photo_import_params))
    HLOG_FATAL("assertion failed: ((video_import_params != null) && (photo_import_params == null))");
  if (!is_video && !(!this->video_import_params && this->photo_import_params))
    HLOG_FATAL("assertion failed: ((video_import_params == null) && (photo_import_params != null))");
}

std::shared_ptr<Thumbnails> ReadyForImport::get_thumbnails() const {
  return photo_import_params ? photo_import_params->thumbnails : video_import_params->thumbnails;
}

// The comparison protects an in-place import, where `final_file` is the user's original. The new
// result names the prepared file, as a copy no longer belongs to the import.
std::shared_ptr<BatchImportResult> ReadyForImport::abort() {
  if (!file_equal(final_file, prepared_file->file))
    delete_copy(final_file, "Deleting aborted import copy %s",
                "Unable to delete copy of imported file (aborted import) %s: %s");
  const auto& job = prepared_file->job;
  batch_result = std::make_shared<BatchImportResult>(job, prepared_file->file, job->get_source_identifier(),
                                                     job->get_dest_identifier(), nullptr, ImportResult::USER_ABORT);
  return batch_result;
}

PreparedFileImportJob::PreparedFileImportJob(std::shared_ptr<void> owner, std::shared_ptr<PreparedFile> prepared_file,
                                             ImportID import_id, Callback completion_callback,
                                             Glib::RefPtr<Gio::Cancellable> cancellable,
                                             Callback cancellation_callback)
    : BackgroundImportJob(std::move(owner), std::move(completion_callback), std::move(cancellable),
                          std::move(cancellation_callback)),
      not_ready(std::move(prepared_file)),
      import_id_(import_id) {
  set_completion_priority(G_PRIORITY_LOW);
}

void PreparedFileImportJob::execute() {
  // Moved out at the start, so a `not_ready` still set afterwards tells that the job never ran.
  // The local also keeps `job`, a reference into the prepared file, valid to the end.
  std::shared_ptr<PreparedFile> prepared = std::move(not_ready);
  not_ready.reset();
  const auto& job = prepared->job;
  Glib::RefPtr<Gio::File> final_file = prepared->file;
  Glib::RefPtr<Gio::File> final_associated = prepared->associated_file;
  if (prepared->copy_to_library) {
    try {
      final_file = LibraryFiles::duplicate(prepared->file, {}, true);
    } catch (const Glib::Error& error) {
      failed = BatchImportResult::from_error(job, prepared->file, prepared->file->get_path(),
                                             prepared->file->get_path(), error, ImportResult::FILE_ERROR);
      return;
    }
    // The companion is copied when the main file was, so a pair ends up either wholly in the
    // library or wholly where the user has it.
    if (prepared->associated_file) {
      try {
        final_associated = LibraryFiles::duplicate(prepared->associated_file, {}, true);
      } catch (const Glib::Error& error) {
        failed = BatchImportResult::from_error(job, final_file, prepared->file->get_path(),
                                               final_file->get_path(), error, ImportResult::FILE_ERROR);
        // Half a pair is not imported, so its copy would only lie in the library unknown to it.
        delete_copy(final_file, "Deleting failed imported copy %s", "Unable to delete copy of imported file %s: %s");
        return;
      }
    }
  }
  HLOG_DEBUG("Importing %s", final_file->get_path().c_str());

  std::shared_ptr<PhotoImportParams> photo_params;
  std::shared_ptr<VideoImportParams> video_params;
  ImportResult result;
  if (prepared->is_video) {
    // The parameters start with an empty `Thumbnails`; `ReadyForImport::get_thumbnails` later
    // answers the object they hold.
    video_params = std::make_shared<VideoImportParams>(final_file, import_id_, prepared->full_md5,
                                                       std::make_shared<Thumbnails>(),
                                                       job->get_exposure_time_override());
    result = VideoReader::prepare_for_import(*video_params);
  } else {
    photo_params = std::make_shared<PhotoImportParams>();
    photo_params->file = final_file;
    photo_params->associated_file = final_associated;
    photo_params->import_id = import_id_;
    photo_params->sniffer_options = PhotoFileSnifferOptions::GET_ALL;
    photo_params->exif_md5 = prepared->exif_md5;
    photo_params->thumbnail_md5 = prepared->thumbnail_md5;
    photo_params->full_md5 = prepared->full_md5;
    photo_params->thumbnails = std::make_shared<Thumbnails>();
    result = photo_prepare_for_import(*photo_params);
  }
  // Told from the files, not from `copy_to_library`: equal files mean there is no copy, and a
  // deletion would hit the user's original.
  const bool copied = !file_equal(final_file, prepared->file);
  if (result != ImportResult::SUCCESS && copied) {
    delete_copy(final_file, "Deleting failed imported copy %s", "Unable to delete copy of imported file %s: %s");
    if (final_associated && !file_equal(final_associated, prepared->associated_file))
      delete_copy(final_associated, "Deleting failed imported copy %s",
                  "Unable to delete copy of imported file %s: %s");
  }
  // A refused file is named where the user has it: its copy is gone again.
  const std::string source =
      result == ImportResult::SUCCESS ? final_file->get_path() : prepared->file->get_path();
  // One result serves both ways out: with SUCCESS it travels inside `ready`, else it is `failed`
  // itself, so exactly one of the two is set.
  auto batch_result =
      std::make_shared<BatchImportResult>(job, final_file, source, final_file->get_path(), nullptr, result);
  if (result == ImportResult::SUCCESS)
    ready = std::make_shared<ReadyForImport>(final_file, prepared, photo_params, video_params, batch_result);
  else
    failed = batch_result;
}

CompletedImportObject::CompletedImportObject(std::shared_ptr<MediaSource> source,
                                             std::shared_ptr<Thumbnails> thumbnails,
                                             std::shared_ptr<BatchImportJob> original_job,
                                             std::shared_ptr<BatchImportResult> batch_result)
    : thumbnails(std::move(thumbnails)),
      batch_result(std::move(batch_result)),
      source(std::move(source)),
      original_job(std::move(original_job)) {
  // Fetched now because `ThumbnailWriterJob` releases the thumbnails; the preview must outlast
  // them for the display.
  if (this->thumbnails) user_preview = this->thumbnails->get(ThumbnailCacheSize::LARGEST);
}

ThumbnailWriterJob::ThumbnailWriterJob(std::shared_ptr<void> owner,
                                       std::shared_ptr<CompletedImportObject> completed_import_source,
                                       Callback completion_callback, Glib::RefPtr<Gio::Cancellable> cancellable,
                                       Callback cancellation_callback)
    : BackgroundImportJob(std::move(owner), std::move(completion_callback), std::move(cancellable),
                          std::move(cancellation_callback)),
      completed_import_source(std::move(completed_import_source)) {
  // Checked through `this->`, the parameter having been moved from. `execute` dereferences the
  // thumbnails without another test.
  if (!this->completed_import_source->thumbnails)
    HLOG_FATAL("assertion failed: (completed_import_source.thumbnails != null)");
  set_completion_priority(G_PRIORITY_LOW);
}

void ThumbnailWriterJob::execute() {
  CompletedImportObject& completed = *completed_import_source;
  try {
    // The thumbnails were made from the master. A RAW photo shown by another development (the camera's
    // JPEG, its embedded preview) takes them from that picture: written later than the ones its switch
    // of developer made, the master's would stay.
    auto* photo = dynamic_cast<Photo*>(completed.source.get());
    // A video fails the cast and, like a non-RAW photo or a RAW one on the LUMBRA developer, takes
    // the prepared thumbnails in the `else` branch.
    if (photo && photo->get_master_file_format() == PhotoFileFormat::RAW &&
        photo->get_raw_developer() != RawDeveloper::LUMBRA)
      ThumbnailCache::import_from_source(*completed.source, true);
    else
      ThumbnailCache::import_thumbnails(*completed.source, *completed.thumbnails, true);
    completed.batch_result->result = ImportResult::SUCCESS;
  } catch (const Glib::Error& error) {
    // A write that fails becomes the file's result, by which the main loop can tell that the
    // import has to be undone.
    completed.batch_result->result = import_result_convert_error(error, ImportResult::FILE_ERROR);
  }
  // Released after success and failure alike, so this object no longer keeps the images in memory.
  // It cannot go to a second writer job, whose constructor demands them.
  completed.thumbnails.reset();
}
