#pragma once
// A view of one video, with typed access to it.
#include "photos/core/typed-thumbnail-view.h"
#include "photos/media/media-source.h"

class VideoView : public TypedThumbnailView<VideoSource, VideoView> {
 public:
  using TypedThumbnailView::TypedThumbnailView;

  std::shared_ptr<VideoSource> get_video_source() const { return typed_source(); }
};
