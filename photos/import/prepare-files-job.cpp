/*
 * Walks the found files in order on one thread and turns each into a PreparedFile or a reported
 * failure. `execute` has the entry's job supply a missing file, lets `prepare_file` check,
 * checksum and measure it, and gathers the successes in a local list that `post` hands over as a
 * cluster. A file is counted in `prepared_files` when it enters that list, before it is posted, so
 * an abort at the end has to take the unposted ones out of the count again.
 */
#include "photos/import/prepare-files-job.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "common/log.h"
#include "photos/formats/photo-file-adapter.h"
#include "photos/import/import-result.h"
#include "photos/main/app-dirs.h"
#include "photos/metadata/photo-metadata.h"
#include "photos/photo/photo-import.h"
#include "photos/util/checksum.h"
#include "photos/video/video-reader.h"

PrepareFilesJob::PrepareFilesJob(std::shared_ptr<void> owner,
                                 std::vector<std::shared_ptr<FileToPrepare>> files_to_prepare,
                                 NotificationCallback notification, Callback completion_callback,
                                 Glib::RefPtr<Gio::Cancellable> cancellable, Callback cancellation_callback)
    : BackgroundImportJob(std::move(owner), std::move(completion_callback), std::move(cancellable),
                          std::move(cancellation_callback)),
      files_to_prepare_(std::move(files_to_prepare)),
      notification_(std::move(notification)),
      import_dir_(AppDirs::get_import_dir()),
      fail_every_(get_test_variable("LUMBRA_FAIL_EVERY")),
      skip_every_(get_test_variable("LUMBRA_SKIP_EVERY")) {
  set_notification_priority(G_PRIORITY_LOW);
}

namespace {

// The checksum reads each file whole on this one thread; asked for one file at a time, a cold disk
// sits idle between them. The kernel is asked to fetch the next few while one is read.
constexpr size_t READ_AHEAD_FILES = 8;
// Caps the request per file: eight files ahead make at most 8 x 32 MiB = 256 MiB beyond the file
// being read.
constexpr off_t READ_AHEAD_BYTES = 32 << 20;

// A hint and nothing more: failures return silently, because `prepare_file` reads the file itself
// and reports what goes wrong. An entry without a file yet is passed over.
void read_ahead(const FileToPrepare& entry) {
  if (!entry.file) return;
  const std::string path = entry.file->get_path();
  struct stat info {};
  // Only plain files: opening a device or a pipe that a folder may hold can block or act.
  if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  // O_NONBLOCK keeps this from hanging should the path have become a pipe since the `stat`;
  // O_CLOEXEC keeps the descriptor out of child processes.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
    posix_fadvise(fd, 0, std::min<off_t>(info.st_size, READ_AHEAD_BYTES), POSIX_FADV_WILLNEED);
  close(fd);
}

}  // namespace

int PrepareFilesJob::get_test_variable(const char* name) {
  const char* value = g_getenv(name);
  if (!value || !*value) return 0;
  // Text without a leading number gives 0 and `12abc` gives 12; 0 and negative values leave the
  // injection off, as `prepare_file` tests for more than 0.
  return static_cast<int>(std::strtol(value, nullptr, 10));
}

void PrepareFilesJob::execute() {
  std::vector<std::shared_ptr<PreparedFile>> list;
  int64_t started = g_get_monotonic_time();
  // Asks for files 0 to 7; from then on each turn asks for one more. With 20 files, turn 0 asks
  // for file 8 and turn 11 for file 19, so no entry is asked for twice.
  for (size_t i = 0; i < std::min(READ_AHEAD_FILES, files_to_prepare_.size()); ++i) read_ahead(*files_to_prepare_[i]);
  for (size_t index = 0; index < files_to_prepare_.size(); ++index) {
    const auto& entry = files_to_prepare_[index];
    if (index + READ_AHEAD_FILES < files_to_prepare_.size()) read_ahead(*files_to_prepare_[index + READ_AHEAD_FILES]);
    // An abort does not leave the loop: each remaining entry comes by here and is reported, so
    // none goes without an outcome.
    ImportResult abort = abort_check();
    if (abort != ImportResult::SUCCESS) {
      report_failure(entry->job, {}, entry->job->get_source_identifier(), entry->job->get_dest_identifier(), abort);
      continue;
    }
    Glib::RefPtr<Gio::File> file = entry->file;
    Glib::RefPtr<Gio::File> associated_file = entry->associated ? entry->associated->file : Glib::RefPtr<Gio::File>();
    bool copy_to_library = entry->copy_to_library;
    if (!file && !create_file(entry->job, file, copy_to_library)) continue;
    if (entry->associated && !entry->associated->file) {
      bool associated_copy = false;
      create_file(entry->associated->job, associated_file, associated_copy);
      copy_to_library = associated_copy;
    }

    std::shared_ptr<PreparedFile> prepared;
    ImportResult result = prepare_file(entry->job, file, associated_file, copy_to_library, prepared);
    if (result != ImportResult::SUCCESS) {
      report_failure(entry->job, file, entry->job->get_source_identifier(), file->get_path(), result);
    } else {
      ++prepared_files;
      list.push_back(prepared);
    }
    // Microseconds to milliseconds: 3,001,000 gives 3001 and is slow, 3,000,999 gives 3000 and is
    // not. While the list is empty the clock runs on, so after a slow stretch of failures the next
    // good file is posted at once.
    const bool slow = (g_get_monotonic_time() - started) / 1000 > static_cast<int64_t>(CLUSTER_MSEC);
    if (list.size() >= CLUSTER_FILES || (slow && !list.empty())) {
      post(list);
      // Taken after `post` returns, so waiting for the main loop does not count as work.
      started = g_get_monotonic_time();
    }
  }
  if (list.empty()) return;
  ImportResult abort = abort_check();
  if (abort == ImportResult::SUCCESS) {
    post(list);
    return;
  }
  if (prepared_files < static_cast<int>(list.size())) HLOG_FATAL("assertion failed: (prepared_files >= list.size)");
  // With 250 prepared and 200 of them posted, the count falls back to 200 and the other 50 are
  // reported with the abort's result.
  prepared_files -= static_cast<int>(list.size());
  for (const auto& prepared : list)
    report_failure(prepared->job, prepared->file, prepared->job->get_source_identifier(), prepared->file->get_path(),
                   abort);
}

void PrepareFilesJob::post(std::vector<std::shared_ptr<PreparedFile>>& list) {
  auto cluster = std::make_shared<PreparedFileCluster>(std::move(list));
  // `execute` goes on filling this vector and decides by its size, so it must come back empty.
  list.clear();
  notify(notification_, cluster);
}

bool PrepareFilesJob::create_file(const std::shared_ptr<BatchImportJob>& job, Glib::RefPtr<Gio::File>& file,
                                  bool& copy_to_library) {
  try {
    if (job->prepare(file, copy_to_library) && file) return true;
    report_failure(job, {}, job->get_source_identifier(), job->get_dest_identifier(), ImportResult::FILE_ERROR);
  } catch (const Glib::Error& error) {
    report_error(job, {}, job->get_source_identifier(), job->get_dest_identifier(), error, ImportResult::FILE_ERROR);
  }
  // Drops whatever `prepare` left behind: the call for an associated file ignores the return value
  // and goes by the null.
  file.reset();
  return false;
}

// The type checks come first, so a stray file is refused before its whole content is read for the
// checksum.
ImportResult PrepareFilesJob::prepare_file(const std::shared_ptr<BatchImportJob>& job,
                                           const Glib::RefPtr<Gio::File>& file,
                                           const Glib::RefPtr<Gio::File>& associated_file, bool copy_to_library,
                                           std::shared_ptr<PreparedFile>& prepared) {
  const bool is_video = VideoReader::is_supported_video_file(file);
  if (!is_video) {
    if (!photo_is_file_image(file)) return ImportResult::NOT_AN_IMAGE;
    if (!photo_file_format_is_file_supported(file)) return ImportResult::UNSUPPORTED_FORMAT;
  }
  // Counts files past the type checks, not stray ones: with 3 in `fail_every_` the 3rd, 6th and
  // 9th fail. Where both settings hit the same file, the failure wins.
  ++files_checked_;
  if (fail_every_ > 0 && files_checked_ % fail_every_ == 0) return ImportResult::FILE_ERROR;
  if (skip_every_ > 0 && files_checked_ % skip_every_ == 0) return ImportResult::NOT_A_FILE;

  const std::string path = file->get_path();
  std::string full_md5;
  try {
    full_md5 = md5_file(file);
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Unable to perform MD5 checksum on file %s: %s", path.c_str(), error.what().c_str());
    return import_result_convert_error(error, ImportResult::FILE_ERROR);
  }

  PhotoFileFormat format = photo_file_format_get_by_file_extension(file);
  std::optional<std::string> exif_md5, thumbnail_md5;
  if (!is_video) {
    if (format == PhotoFileFormat::UNKNOWN) {
      HLOG_WARNING("Skipping %s: unrecognized file extension", path.c_str());
      return ImportResult::UNSUPPORTED_FORMAT;
    }
    try {
      auto reader = photo_file_format_create_reader(format, path);
      if (auto metadata = reader ? reader->read_metadata() : nullptr) {
        auto exif = metadata->flatten_exif(false);
        // An absent block leaves the optional unset; a checksum of nothing would be the same for
        // all files without EXIF.
        if (!exif.empty()) exif_md5 = md5_binary(exif);
        auto preview = metadata->flatten_exif_preview();
        if (!preview.empty()) thumbnail_md5 = md5_binary(preview);
      }
    } catch (const Glib::Error& error) {
      HLOG_WARNING("Unable to read metadata for %s (%s): continuing to attempt import", path.c_str(),
                   error.what().c_str());
    }
  }

  uint64_t filesize = 0;
  try {
    filesize = static_cast<uint64_t>(query_total_file_size(file, get_cancellable()));
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Unable to query file size of %s: %s", path.c_str(), error.what().c_str());
    return import_result_convert_error(error, ImportResult::FILE_ERROR);
  }

  // Set after the last step that can fail, so an early return leaves the caller's pointer null.
  prepared = std::make_shared<PreparedFile>();
  prepared->job = job;
  prepared->file = file;
  prepared->associated_file = associated_file;
  prepared->source_id = job->get_source_identifier();
  prepared->dest_id = job->get_dest_identifier();
  // A file already below the import folder stays where it is, even when a copy was asked for.
  prepared->copy_to_library = copy_to_library && !file->has_prefix(import_dir_);
  prepared->exif_md5 = exif_md5;
  prepared->thumbnail_md5 = thumbnail_md5;
  prepared->full_md5 = full_md5;
  prepared->file_format = format;
  prepared->filesize = filesize;
  prepared->is_video = is_video;
  return ImportResult::SUCCESS;
}
