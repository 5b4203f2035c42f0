#pragma once
// A file found on a camera while its import page is shown: not part of the library, but a source of
// the page's own collection, with the preview and metadata its refresh read from the camera.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "photos/camera/gphoto.h"
#include "photos/core/source-collection.h"
#include "photos/core/thumbnail-source.h"
#include "photos/formats/photo-file-format.h"

class DuplicatedFile;
class PhotoMetadata;

namespace CameraPaths {
// The base directory of storage `fsid` ("/" when the storage names none); none when there is no
// such storage. A camera call: on the camera's worker.
std::optional<std::string> get_fs_basedir(const GPhoto::CameraHandle& camera, int fsid);
// None for a folder of more than 255 bytes; the folder itself when the storage has no base directory.
std::optional<std::string> get_fulldir(const GPhoto::CameraHandle& camera, const std::string& camera_name, int fsid,
                                       const std::string& folder);
// Joins with exactly one "/" between the two.
std::string append_path(const std::string& basepath, const std::string& addition);
}  // namespace CameraPaths

class ImportSource : public ThumbnailSource {
 public:
  std::string to_string() const override;
  // Deletes the file from the camera: a camera call, made where the camera's calls run.
  bool internal_delete_backing() override;

  virtual PixbufPtr get_preview() const { return preview_; }
  virtual int64_t get_exposure_time() const { return modification_time_; }

  const std::string& get_camera_name() const { return camera_name_; }
  const GPhoto::CameraPtr& get_camera() const { return camera_; }
  int get_fsid() const { return fsid_; }
  const std::string& get_folder() const { return folder_; }
  const std::string& get_filename() const { return filename_; }
  uint64_t get_filesize() const { return filesize_; }
  int64_t get_modification_time() const { return modification_time_; }
  void set_preview(const PixbufPtr& preview) { preview_ = preview; }
  std::optional<std::string> get_fulldir() const;
  const std::string& get_indexable_keywords() const { return indexable_keywords_; }

 protected:
  ImportSource(std::string camera_name, GPhoto::CameraPtr camera, int fsid, std::string folder, std::string filename,
               uint64_t filesize, int64_t modification_time);
  // The preview with its longer side at `scale`; itself at 0 or less; none without a preview.
  PixbufPtr scaled_preview(int scale) const;

 private:
  std::string camera_name_;
  GPhoto::CameraPtr camera_;
  int fsid_;
  std::string folder_;
  std::string filename_;
  uint64_t filesize_;
  int64_t modification_time_;
  PixbufPtr preview_;
  std::string indexable_keywords_;
};

class PhotoImportSource : public ImportSource {
 public:
  static constexpr const char* TYPENAME = "photoimport";
  static std::shared_ptr<PhotoImportSource> create(std::string camera_name, GPhoto::CameraPtr camera, int fsid,
                                                   std::string folder, std::string filename, uint64_t filesize,
                                                   int64_t modification_time, PhotoFileFormat file_format);

  std::string get_name() const override;
  std::string get_typename() const override { return TYPENAME; }
  int64_t get_instance_id() const override { return get_object_id(); }
  bool internal_delete_backing() override;
  PixbufPtr get_thumbnail(int scale) override { return scaled_preview(scale); }
  PixbufPtr create_thumbnail(int scale) override { return scaled_preview(scale); }
  PhotoFileFormat get_preferred_thumbnail_format() const override;
  PixbufPtr get_preview() const override;
  int64_t get_exposure_time() const override;

  void update(const PixbufPtr& preview, const std::optional<std::string>& preview_md5,
              const std::shared_ptr<PhotoMetadata>& metadata, const std::optional<std::string>& exif_md5);
  std::optional<std::string> get_title() const;
  // The JPEG twin's when one is paired.
  std::shared_ptr<PhotoMetadata> get_metadata() const;
  PhotoFileFormat get_file_format() const { return file_format_; }
  const std::optional<std::string>& get_preview_md5() const { return preview_md5_; }
  void set_associated(const std::shared_ptr<PhotoImportSource>& associated) { associated_ = associated; }
  const std::shared_ptr<PhotoImportSource>& get_associated() const { return associated_; }

 private:
  using ImportSource::ImportSource;

  PhotoFileFormat file_format_ = PhotoFileFormat::UNKNOWN;
  std::optional<std::string> preview_md5_;
  std::shared_ptr<PhotoMetadata> metadata_;
  std::optional<std::string> exif_md5_;
  std::shared_ptr<PhotoImportSource> associated_;
};

class VideoImportSource : public ImportSource {
 public:
  static constexpr const char* TYPENAME = "videoimport";
  static std::shared_ptr<VideoImportSource> create(std::string camera_name, GPhoto::CameraPtr camera, int fsid,
                                                   std::string folder, std::string filename, uint64_t filesize,
                                                   int64_t modification_time);

  std::string get_name() const override { return get_filename(); }
  std::string get_typename() const override { return TYPENAME; }
  int64_t get_instance_id() const override { return get_object_id(); }
  PixbufPtr get_thumbnail(int scale) override { return create_thumbnail(scale); }
  PixbufPtr create_thumbnail(int scale) override { return scaled_preview(scale); }
  PhotoFileFormat get_preferred_thumbnail_format() const override;
  // The caller gives the badge of videos that cannot be read when there is no frame.
  void update(const PixbufPtr& preview) { set_preview(preview); }

 private:
  using ImportSource::ImportSource;
};

class ImportSourceCollection : public SourceCollection {
 public:
  explicit ImportSourceCollection(std::string name) : SourceCollection(std::move(name)) {}
  bool holds_type_of_source(const DataSource& source) const override {
    return dynamic_cast<const ImportSource*>(&source) != nullptr;
  }
};

// The library item a camera file duplicates, or none. Beside the preview checksum, a RAW file or a
// video counts as imported only when base name, size and capture time all agree: fixed-size RAW files
// and wrapped file numbers make name and size alone match different shots.
std::shared_ptr<DuplicatedFile> find_imported_duplicate(const ImportSource& source);
