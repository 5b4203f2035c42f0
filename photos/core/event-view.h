#pragma once
// A view of a whole event, as the regrouping of media into events walks them.
#include <memory>

#include "photos/core/event-source.h"
#include "photos/core/thumbnail-view.h"

class EventView : public ThumbnailView {
 public:
  explicit EventView(std::shared_ptr<EventSource> source) : ThumbnailView(std::move(source)) {}
  static std::shared_ptr<EventView> create(std::shared_ptr<EventSource> source) {
    return std::make_shared<EventView>(std::move(source));
  }

  EventSource& get_event_source() const { return static_cast<EventSource&>(*get_source()); }
};
