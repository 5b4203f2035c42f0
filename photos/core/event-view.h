#pragma once
// A view of a whole event, as the regrouping of media into events walks them.
#include "photos/core/event-source.h"
#include "photos/core/typed-thumbnail-view.h"

class EventView : public TypedThumbnailView<EventSource, EventView> {
 public:
  using TypedThumbnailView::TypedThumbnailView;

  EventSource& get_event_source() const { return *typed_source(); }
};
