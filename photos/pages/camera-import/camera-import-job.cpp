/*
 * Turns one camera file into a local file that a batch import can take in. The constructor copies
 * what it needs from the source, prepare() downloads the file and its twin through download(), and
 * complete() attaches the twin once the photo exists. verified_ carries the outcome to the page's
 * deletion step, so it is set last.
 */
#include "photos/pages/camera-import/camera-import-job.h"

#include <glibmm/fileutils.h>
#include <sys/stat.h>

#include "common/log.h"
#include "common/printf.h"
#include "photos/config/config-facade.h"
#include "photos/import/library-files.h"
#include "photos/import/library-monitor.h"
#include "photos/photo/photo.h"

// The full directory falls back to the plain folder when the source has none to give. metadata_
// stays null for a video.
CameraImportJob::CameraImportJob(std::shared_ptr<ImportSource> source, std::shared_ptr<DuplicatedFile> duplicated)
    : source_(std::move(source)),
      fulldir_(source_->get_fulldir().value_or(source_->get_folder())),
      filename_(source_->get_filename()),
      filesize_(source_->get_filesize()),
      exposure_time_(source_->get_exposure_time()),
      duplicated_file_(std::move(duplicated)) {
  if (auto* photo = dynamic_cast<PhotoImportSource*>(source_.get())) metadata_ = photo->get_metadata();
}

// A job of another type casts to null, which prepare() treats as having no twin.
void CameraImportJob::set_associated(const std::shared_ptr<BatchImportJob>& associated) {
  associated_ = std::dynamic_pointer_cast<CameraImportJob>(associated);
}

// Answers with the size the camera reported, so it needs neither the disk nor the camera, and
// leaves the file argument untouched.
bool CameraImportJob::determine_file_size(uint64_t& file_size, Glib::RefPtr<Gio::File>&) {
  file_size = filesize_;
  return true;
}

// The blacklist entry covers just the writing, so both the normal and the failing path remove it.
// The size check follows: if the camera reported 5000 bytes and 4096 were saved, it raises, as it
// does when stat fails and the size counts as -1.
void CameraImportJob::download(GPhoto::ContextWrapper& context, const GPhoto::CameraHandle& camera,
                               const std::string& fulldir, const std::string& filename, uint64_t expected_size,
                               const Glib::RefPtr<Gio::File>& dest) {
  LibraryMonitor::blacklist_file(dest, "CameraImportJob.prepare");
  try {
    GPhoto::save_image(context, camera, fulldir, filename, dest->get_path());
  } catch (...) {
    LibraryMonitor::unblacklist_file(dest);
    throw;
  }
  LibraryMonitor::unblacklist_file(dest);
  struct stat info;
  const long long saved = stat(dest->get_path().c_str(), &info) == 0 ? (long long)info.st_size : -1;
  if (saved < 0 || uint64_t(saved) != expected_size)
    GPhoto::error_domain().raise(0, Halcyra::format("Saved %s has %lld bytes, the camera reported %llu",
                                                    dest->get_path().c_str(), saved, (unsigned long long)expected_size));
}

// The download goes straight to its library path, hence no further copy. A false return or an
// error from download() leaves verified_ unset, which keeps the file on the camera.
bool CameraImportJob::prepare(Glib::RefPtr<Gio::File>& file_to_import, bool& copy_to_library) {
  copy_to_library = false;
  Glib::RefPtr<Gio::File> dest;
  bool collision = false;
  try {
    dest = LibraryFiles::generate_unique_file(filename_, metadata_, exposure_time_, collision);
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Unable to generate local file for %s: %s", source_->get_filename().c_str(), error.what().c_str());
  }
  if (!dest) {
    HLOG_WARNING("Unable to generate local file for %s", source_->get_filename().c_str());
    return false;
  }
  // Calls of the batch's worker carry a context whose callbacks do nothing.
  GPhoto::ContextWrapper context;
  download(context, *source_->get_camera(), fulldir_, filename_, filesize_, dest);
  file_to_import = dest;

  if (associated_) {
    BackingPhotoRow row;
    try {
      row = raw_developer_create_backing_row_for_development(RawDeveloper::CAMERA, dest->get_path(),
                                                             associated_->get_basename());
    } catch (const Glib::Error& error) {
      HLOG_WARNING("Unable to generate backing associated file for %s: %s", associated_->filename_.c_str(),
                   error.what().c_str());
    }
    if (!row.filepath) {
      HLOG_WARNING("Unable to generate backing associated file for %s", associated_->filename_.c_str());
      return false;
    }
    // Kept for complete(), since there is no photo to attach the row to yet.
    associated_file_ = row;
    download(context, *source_->get_camera(), associated_->fulldir_, associated_->filename_, associated_->filesize_,
             Gio::File::create_for_path(*row.filepath));
  }
  verified_.store(true);
  return true;
}

// Adds the development before choosing the developer, so that a default of CAMERA finds it in
// place.
void CameraImportJob::complete(const std::shared_ptr<MediaSource>& source, const std::shared_ptr<BatchImportRoll>&) {
  auto photo = std::dynamic_pointer_cast<Photo>(source);
  if (!photo || !associated_file_) return;
  photo->add_backing_photo_for_development(RawDeveloper::CAMERA, *associated_file_);
  photo->set_raw_developer(ConfigFacade::get_instance()->get_default_raw_developer());
}

int64_t CameraImportJob::get_exposure_time_override() const {
  return dynamic_cast<VideoImportSource*>(source_.get()) ? exposure_time_ : 0;
}
