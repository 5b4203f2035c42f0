/*
 * Represents photos and videos still on a camera, finds their folder on the device, deletes them
 * there, and tells whether the library already holds them. A source starts with only its name,
 * size and modification time; PhotoImportSource::update adds the preview, metadata and checksums
 * later, and title, exposure time and duplicate search give better answers from then on. A photo
 * may have an associated source, which then supplies its preview and metadata and is deleted along
 * with it. Deletion and folder lookup make blocking camera calls.
 */
#include "photos/camera/import-source.h"

#include "common/log.h"
#include "common/printf.h"
#include "photos/imaging/image-utilities.h"
#include "photos/import/duplicated-file.h"
#include "photos/library-photo/library-photo-source-collection.h"
#include "photos/library-photo/library-photo.h"
#include "photos/metadata/photo-metadata.h"
#include "photos/core/source-interfaces.h"
#include "photos/video/video-source-collection.h"
#include "photos/video/video.h"

namespace CameraPaths {

// Asks the camera for its storages on each call. None means the query failed or fsid is not an
// index into the list; a storage that reports no base directory counts as "/".
std::optional<std::string> get_fs_basedir(const GPhoto::CameraHandle& camera, int fsid) {
  GPhoto::ContextWrapper context;
  CameraStorageInformation* storages = nullptr;
  int count = 0;
  const int res = gp_camera_get_storageinfo(camera.get(), &storages, &count, context.context);
  std::optional<std::string> result;
  if (res == GP_OK && fsid >= 0 && fsid < count)
    result = (storages[fsid].fields & GP_STORAGEINFO_BASE) ? std::string(storages[fsid].basedir) : std::string("/");
  // The library allocates the array for the caller. It is still null if the query yielded nothing,
  // which free accepts, and the base directory has been copied by now.
  free(storages);
  return result;
}

std::optional<std::string> get_fulldir(const GPhoto::CameraHandle& camera, const std::string& camera_name, int fsid,
                                       const std::string& folder) {
  // None is returned only for this overlong folder. An unknown storage is not an error: the folder
  // is then used as it stands.
  if (folder.size() > 255) return std::nullopt;
  const auto basedir = get_fs_basedir(camera, fsid);
  if (!basedir) {
    HLOG_DEBUG("Unable to find base directory for %s fsid %d", camera_name.c_str(), fsid);
    return folder;
  }
  return append_path(*basedir, folder);
}

// Joins with exactly one slash at the seam: "/a" and "b" give "/a/b", and so do "/a//" and "/b". A
// base of "/" with "/DCIM" is stripped to nothing and gives "/DCIM". An empty base still gets a
// slash, so "" and "b" give "/b".
std::string append_path(const std::string& basepath, const std::string& addition) {
  const bool base_slash = !basepath.empty() && basepath.back() == '/';
  const bool add_slash = !addition.empty() && addition.front() == '/';
  if (!base_slash && !add_slash) return basepath + "/" + addition;
  if (base_slash && add_slash) {
    std::string base = basepath;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + addition;
  }
  return basepath + addition;
}

}  // namespace CameraPaths

// The keywords are built from the member filename_, as the parameter has been moved from by then.
// This needs filename_ to be declared before indexable_keywords_ in the class.
ImportSource::ImportSource(std::string camera_name, GPhoto::CameraPtr camera, int fsid, std::string folder,
                           std::string filename, uint64_t filesize, int64_t modification_time)
    : camera_name_(std::move(camera_name)),
      camera_(std::move(camera)),
      fsid_(fsid),
      folder_(std::move(folder)),
      filename_(std::move(filename)),
      filesize_(filesize),
      modification_time_(modification_time),
      indexable_keywords_(Indexable::prepare_indexable_string(filename_).value_or("")) {}

std::string ImportSource::to_string() const {
  return Halcyra::format("%s %s/%s", camera_name_.c_str(), folder_.c_str(), filename_.c_str());
}

std::optional<std::string> ImportSource::get_fulldir() const {
  return CameraPaths::get_fulldir(*camera_, camera_name_, fsid_, folder_);
}

bool ImportSource::internal_delete_backing() {
  HLOG_DEBUG("Deleting %s from %s", to_string().c_str(), camera_name_.c_str());
  const auto fulldir = get_fulldir();
  if (!fulldir) {
    HLOG_WARNING("Skipping deleting %s from %s: invalid folder name", to_string().c_str(), camera_name_.c_str());
    return ThumbnailSource::internal_delete_backing();
  }
  GPhoto::ContextWrapper context;
  const int res = GPhoto::delete_file(context, *camera_, *fulldir, filename_);
  if (res != GP_OK)
    HLOG_WARNING("Error deleting %s from %s: %s", to_string().c_str(), camera_name_.c_str(),
                 GPhoto::result_description(res).c_str());
  // The base class's part runs only after the camera has confirmed the deletion, so a failed one
  // leaves it undone and returns false.
  return res == GP_OK && ThumbnailSource::internal_delete_backing();
}

// A scale of zero or less means the preview at its own size, returned as the shared pixbuf and not
// a copy. Without a preview the result is null.
PixbufPtr ImportSource::scaled_preview(int scale) const {
  if (!preview_) return {};
  if (scale <= 0) return preview_;
  return scale_pixbuf(preview_.get(), scale, GDK_INTERP_BILINEAR, true);
}

std::shared_ptr<PhotoImportSource> PhotoImportSource::create(std::string camera_name, GPhoto::CameraPtr camera,
                                                             int fsid, std::string folder, std::string filename,
                                                             uint64_t filesize, int64_t modification_time,
                                                             PhotoFileFormat file_format) {
  std::shared_ptr<PhotoImportSource> source(new PhotoImportSource(std::move(camera_name), std::move(camera), fsid,
                                                                  std::move(folder), std::move(filename), filesize,
                                                                  modification_time));
  source->file_format_ = file_format;
  return source;
}

// An empty title counts as none, so the name falls back to the file name.
std::string PhotoImportSource::get_name() const {
  const auto title = get_title();
  return title && !title->empty() ? *title : get_filename();
}

bool PhotoImportSource::internal_delete_backing() {
  const bool own = ImportSource::internal_delete_backing();
  if (!associated_) return own;
  // Called before the results are combined, so the associated file is tried even if this one could
  // not be deleted. Writing both calls in one && would skip it.
  const bool twin = associated_->internal_delete_backing();
  return own && twin;
}

// A format that can't be written, as thumbnails must be, is replaced by the system default.
PhotoFileFormat PhotoImportSource::get_preferred_thumbnail_format() const {
  return photo_file_format_can_write(file_format_) ? file_format_ : photo_file_format_get_system_default_format();
}

PixbufPtr PhotoImportSource::get_preview() const {
  return associated_ ? associated_->get_preview() : ImportSource::get_preview();
}

// Uses this source's own metadata, not the associated one's. Before update, or when the metadata
// has no date, the file's modification time stands in.
int64_t PhotoImportSource::get_exposure_time() const {
  if (metadata_)
    if (auto date_time = metadata_->get_exposure_date_time()) return date_time->get_timestamp();
  return get_modification_time();
}

// Replaces all four values together, so the checksums belong to the preview and metadata held;
// passing none clears the earlier ones.
void PhotoImportSource::update(const PixbufPtr& preview, const std::optional<std::string>& preview_md5,
                               const std::shared_ptr<PhotoMetadata>& metadata,
                               const std::optional<std::string>& exif_md5) {
  set_preview(preview);
  preview_md5_ = preview_md5;
  metadata_ = metadata;
  exif_md5_ = exif_md5;
}

std::optional<std::string> PhotoImportSource::get_title() const {
  return metadata_ ? metadata_->get_title() : std::nullopt;
}

// With an associated source its metadata is returned even when null; there is no falling back to
// this source's own.
std::shared_ptr<PhotoMetadata> PhotoImportSource::get_metadata() const {
  return associated_ ? associated_->get_metadata() : metadata_;
}

std::shared_ptr<VideoImportSource> VideoImportSource::create(std::string camera_name, GPhoto::CameraPtr camera,
                                                             int fsid, std::string folder, std::string filename,
                                                             uint64_t filesize, int64_t modification_time) {
  return std::shared_ptr<VideoImportSource>(new VideoImportSource(std::move(camera_name), std::move(camera), fsid,
                                                                  std::move(folder), std::move(filename), filesize,
                                                                  modification_time));
}

PhotoFileFormat VideoImportSource::get_preferred_thumbnail_format() const {
  return photo_file_format_get_system_default_format();
}

// Returns the library item that matches the source, or null. Photos are compared by preview
// checksum first, then in some cases by name, size and time; videos only by the latter. A photo
// not yet updated has no checksum, so its comparison rests on the file's modification time.
std::shared_ptr<DuplicatedFile> find_imported_duplicate(const ImportSource& source) {
  if (const auto* photo = dynamic_cast<const PhotoImportSource*>(&source)) {
    // A JPEG with a checksum that matches nothing is settled as new. A RAW goes on to the second
    // test, as does a photo without a checksum, provided its size fits the signed 64-bit value the
    // lookup takes.
    const auto& md5 = photo->get_preview_md5();
    const bool has_preview = md5 && !md5->empty();
    if (has_preview) {
      const PhotoID id = LibraryPhoto::get_nontrash_duplicate({}, md5, std::nullopt, photo->get_file_format());
      if (id.is_valid()) return DuplicatedFile::create_from_photo_id(id);
    }
    // A file without a preview to compare (a RAW whose camera keeps none, a phone's JPEG without an
    // embedded thumbnail) is known by its name, size and time of shooting.
    if ((photo->get_file_format() == PhotoFileFormat::RAW || !has_preview) &&
        photo->get_filesize() <= uint64_t(INT64_MAX)) {
      // Without a photo collection there is nothing to compare with, and the answer is "no
      // duplicate".
      const auto& photos = LibraryPhoto::global();
      if (!photos) return nullptr;
      const PhotoID id =
          photos->get_basename_filesize_duplicate(photo->get_filename(), static_cast<int64_t>(photo->get_filesize()));
      // Name and size alone could match another picture, as cameras reuse names like IMG_0001; the
      // exposure time must be equal too.
      if (id.is_valid())
        if (auto found = photos->fetch(id); found && found->get_exposure_time() == photo->get_exposure_time())
          return DuplicatedFile::create_from_photo_id(id);
    }
    return nullptr;
  }
  if (dynamic_cast<const VideoImportSource*>(&source)) {
    const auto videos = VideoSourceCollection::global();
    if (!videos) return nullptr;
    // Same test as for photos without a checksum: the name and size find a candidate, and the time
    // of shooting confirms it.
    const VideoID id = videos->get_basename_filesize_duplicate(source.get_filename(), source.get_filesize());
    if (id.is_valid())
      if (auto found = videos->fetch(id); found && found->get_exposure_time() == source.get_exposure_time())
        return DuplicatedFile::create_from_video_id(id);
  }
  return nullptr;
}
