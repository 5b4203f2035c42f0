/*
 * Answers the batch's questions about one local file or folder from the handle and copy flag given
 * at construction, asking the file system just whether it is a directory.
 */
#include "photos/import/batch-import-job.h"

#include "common/log.h"
#include "photos/util/file-utilities.h"

void BatchImportJob::complete(const std::shared_ptr<MediaSource>&, const std::shared_ptr<BatchImportRoll>&) {}

std::shared_ptr<FileImportJob> FileImportJob::create(Glib::RefPtr<Gio::File> file_or_dir, bool copy_to_library) {
  if (!file_or_dir) {
    HLOG_CRITICAL("file_import_job_new: assertion 'file_or_dir != NULL' failed");
    return nullptr;
  }
  return std::shared_ptr<FileImportJob>(new FileImportJob(std::move(file_or_dir), copy_to_library));
}

FileImportJob::FileImportJob(Glib::RefPtr<Gio::File> file_or_dir, bool copy_to_library)
    : file_or_dir_(std::move(file_or_dir)), copy_to_library_(copy_to_library) {}

bool FileImportJob::is_directory() const { return query_is_directory(file_or_dir_); }

std::string FileImportJob::get_path() const {
  if (is_directory()) return file_or_dir_->get_path();
  // A file /a/b.jpg gives /a; a file without a parent falls back to its own path.
  auto parent = file_or_dir_->get_parent();
  return parent ? parent->get_path() : file_or_dir_->get_path();
}

void FileImportJob::set_associated(const std::shared_ptr<BatchImportJob>& associated) {
  // Another kind of job casts to null, which also clears an earlier partner.
  associated_ = std::dynamic_pointer_cast<FileImportJob>(associated);
}

bool FileImportJob::determine_file_size(uint64_t& file_size, Glib::RefPtr<Gio::File>& file_or_dir) {
  // The 0 is a filler: false tells the caller to measure the returned file.
  file_size = 0;
  file_or_dir = file_or_dir_;
  return false;
}

bool FileImportJob::prepare(Glib::RefPtr<Gio::File>& file_to_import, bool& copy_to_library) {
  file_to_import = file_or_dir_;
  copy_to_library = copy_to_library_;
  return true;
}
