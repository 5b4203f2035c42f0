/*
 * Passes a thumbnail change first to signal listeners, then to those subscribers that are
 * thumbnail views, skipping other views.
 */
#include "photos/core/thumbnail-source.h"

#include "photos/core/thumbnail-view.h"

void ThumbnailSource::notify_thumbnail_altered() {
  thumbnail_altered_.emit();
  contact_subscribers([](DataView& view) {
    if (auto* thumbnail_view = dynamic_cast<ThumbnailView*>(&view))
      thumbnail_view->notify_thumbnail_altered();
  });
}

std::string ThumbnailSource::get_representative_id() const { return get_source_id(); }
