/*
 * Wraps one of three things, a photo id, a video id or a file, depending on which factory made the
 * object, and puts off the collection lookup for an id until get_file() is called.
 */
#include "photos/import/duplicated-file.h"

#include "common/log.h"
#include "photos/library-photo/library-photo-source-collection.h"
#include "photos/library-photo/library-photo.h"
#include "photos/video/video-source-collection.h"
#include "photos/video/video.h"

std::shared_ptr<DuplicatedFile> DuplicatedFile::create_from_photo_id(PhotoID photo_id) {
  if (!photo_id.is_valid()) HLOG_FATAL("assertion failed: (photo_id.is_valid ())");
  auto duplicate = std::shared_ptr<DuplicatedFile>(new DuplicatedFile());
  duplicate->photo_id_ = photo_id;
  return duplicate;
}

std::shared_ptr<DuplicatedFile> DuplicatedFile::create_from_video_id(VideoID video_id) {
  if (!video_id.is_valid()) HLOG_FATAL("assertion failed: (video_id.is_valid ())");
  auto duplicate = std::shared_ptr<DuplicatedFile>(new DuplicatedFile());
  duplicate->video_id_ = video_id;
  return duplicate;
}

// The file must not be null: with neither id set, get_file() would have nothing to fall back on
// and would end in its fatal assertion.
std::shared_ptr<DuplicatedFile> DuplicatedFile::create_from_file(Glib::RefPtr<Gio::File> file) {
  auto duplicate = std::shared_ptr<DuplicatedFile>(new DuplicatedFile());
  duplicate->file_ = std::move(file);
  return duplicate;
}

Glib::RefPtr<Gio::File> DuplicatedFile::get_file() {
  if (file_) return file_;
  std::shared_ptr<MediaSource> source;
  if (photo_id_) {
    if (const auto& photos = LibraryPhoto::global()) source = photos->fetch(*photo_id_);
  } else if (video_id_) {
    if (auto videos = VideoSourceCollection::global()) source = videos->fetch(*video_id_);
  } else {
    HLOG_FATAL("assertion failed: (video_id != null)");
  }
  // Only a hit is kept. When the collection or the item is absent, file_ stays null and the next
  // call searches again.
  if (source) file_ = source->get_master_file();
  return file_;
}
