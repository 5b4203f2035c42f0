#pragma once
// One unit of work handed to a batch import: a file or a folder (FileImportJob), or a camera file.
// prepare() runs on the import's worker thread and may block; the rest are cheap questions.
#include <giomm/file.h>

#include <cstdint>
#include <memory>
#include <string>

class BatchImportRoll;
class DuplicatedFile;
class MediaSource;

class BatchImportJob : public std::enable_shared_from_this<BatchImportJob> {
 public:
  virtual ~BatchImportJob() = default;

  // How the destination and the source of this job are named in reports.
  virtual std::string get_dest_identifier() const = 0;
  virtual std::string get_source_identifier() const = 0;
  virtual bool is_directory() const = 0;
  virtual std::string get_basename() const = 0;
  // The folder itself, or the folder holding the file.
  virtual std::string get_path() const = 0;
  virtual std::shared_ptr<DuplicatedFile> get_duplicated_file() const { return nullptr; }
  // Records the job that belongs with this one (the JPEG of a RAW+JPEG pair).
  virtual void set_associated(const std::shared_ptr<BatchImportJob>& associated) = 0;
  // True when `file_size` is known; false when `file_or_dir` is to be measured instead.
  virtual bool determine_file_size(uint64_t& file_size, Glib::RefPtr<Gio::File>& file_or_dir) = 0;
  // On a worker thread: the file to import and whether to copy it into the library. Raises
  // Glib::Error; false without one is a failure too.
  virtual bool prepare(Glib::RefPtr<Gio::File>& file_to_import, bool& copy_to_library) = 0;
  // Final work once the source has entered the library. Raises Glib::Error.
  virtual void complete(const std::shared_ptr<MediaSource>& source, const std::shared_ptr<BatchImportRoll>& roll);
  // 0: none.
  virtual int64_t get_exposure_time_override() const { return 0; }

 protected:
  BatchImportJob() = default;
};

// Import of one local file or folder, copied into the library or kept in place.
class FileImportJob : public BatchImportJob {
 public:
  static std::shared_ptr<FileImportJob> create(Glib::RefPtr<Gio::File> file_or_dir, bool copy_to_library);

  std::string get_dest_identifier() const override { return file_or_dir_->get_path(); }
  std::string get_source_identifier() const override { return file_or_dir_->get_path(); }
  bool is_directory() const override;
  std::string get_basename() const override { return file_or_dir_->get_basename(); }
  std::string get_path() const override;
  void set_associated(const std::shared_ptr<BatchImportJob>& associated) override;
  bool determine_file_size(uint64_t& file_size, Glib::RefPtr<Gio::File>& file_or_dir) override;
  bool prepare(Glib::RefPtr<Gio::File>& file_to_import, bool& copy_to_library) override;

  Glib::RefPtr<Gio::File> get_file() const { return file_or_dir_; }
  std::shared_ptr<FileImportJob> get_associated() const { return associated_; }

 protected:
  FileImportJob(Glib::RefPtr<Gio::File> file_or_dir, bool copy_to_library);

 private:
  Glib::RefPtr<Gio::File> file_or_dir_;
  bool copy_to_library_;
  std::shared_ptr<FileImportJob> associated_;
};
