#pragma once
// One camera file to import: downloaded into the library folder on the batch's worker (the JPEG twin
// of a RAW file beside it, as the RAW file's camera development), then attached on completion. A
// download only counts when the saved file has the size the camera reported: only then may the file
// be deleted from the camera.
#include <atomic>
#include <memory>
#include <optional>

#include "photos/camera/import-source.h"
#include "photos/db/backing-photo-table.h"
#include "photos/import/batch-import-job.h"

class CameraImportJob : public BatchImportJob {
 public:
  CameraImportJob(std::shared_ptr<ImportSource> source, std::shared_ptr<DuplicatedFile> duplicated = nullptr);

  std::string get_dest_identifier() const override { return filename_; }
  std::string get_source_identifier() const override { return source_->get_filename(); }
  bool is_directory() const override { return false; }
  std::string get_basename() const override { return filename_; }
  std::string get_path() const override { return fulldir_; }
  std::shared_ptr<DuplicatedFile> get_duplicated_file() const override { return duplicated_file_; }
  void set_associated(const std::shared_ptr<BatchImportJob>& associated) override;
  bool determine_file_size(uint64_t& file_size, Glib::RefPtr<Gio::File>& file_or_dir) override;
  bool prepare(Glib::RefPtr<Gio::File>& file_to_import, bool& copy_to_library) override;
  void complete(const std::shared_ptr<MediaSource>& source, const std::shared_ptr<BatchImportRoll>& roll) override;
  int64_t get_exposure_time_override() const override;

  const std::shared_ptr<ImportSource>& get_source() const { return source_; }
  // The file and its twin were saved whole.
  bool is_download_verified() const { return verified_.load(); }

  // Saves the camera file and checks the saved size; raises Glib::Error on either failure.
  static void download(GPhoto::ContextWrapper& context, const GPhoto::CameraHandle& camera, const std::string& fulldir,
                       const std::string& filename, uint64_t expected_size, const Glib::RefPtr<Gio::File>& dest);

 private:
  std::shared_ptr<ImportSource> source_;
  std::string fulldir_;
  std::string filename_;
  uint64_t filesize_;
  std::shared_ptr<PhotoMetadata> metadata_;
  int64_t exposure_time_;
  std::shared_ptr<CameraImportJob> associated_;
  std::optional<BackingPhotoRow> associated_file_;
  std::shared_ptr<DuplicatedFile> duplicated_file_;
  std::atomic<bool> verified_{false};
};
