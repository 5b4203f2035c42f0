#pragma once
// A view of one video, with typed access to it.
#include <memory>

#include "photos/core/thumbnail-view.h"
#include "photos/media/media-source.h"

class VideoView : public ThumbnailView {
 public:
  explicit VideoView(std::shared_ptr<VideoSource> source) : ThumbnailView(std::move(source)) {}
  static std::shared_ptr<VideoView> create(std::shared_ptr<VideoSource> source) {
    return std::make_shared<VideoView>(std::move(source));
  }

  // The constructor only takes videos.
  std::shared_ptr<VideoSource> get_video_source() const {
    return std::static_pointer_cast<VideoSource>(get_source());
  }
};
