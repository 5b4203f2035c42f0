#pragma once
// The one global collection of events. It is attached to the library photos and the videos (the
// backlink name is "event"), finds events by id, and keeps a view collection of every media item
// that has no event.
#include <sigc++/signal.h>

#include <memory>

#include "photos/core/container-source-collection.h"
#include "photos/core/view-collection.h"
#include "photos/db/row-id.h"

class Event;

class EventSourceCollection : public ContainerSourceCollection {
 public:
  // Attached to the registry's photos and then its videos.
  EventSourceCollection();
  static std::shared_ptr<EventSourceCollection> create();

  // Starts following the media without an event.
  void init();

  bool holds_type_of_source(const DataSource& source) const override;
  std::optional<DataSourceList> get_containers_holding_source(const DataSource& source) const override;
  // Among the members first, then among the held events.
  std::shared_ptr<DataSource> convert_backlink_to_container(const SourceBacklink& backlink) const override;

  std::shared_ptr<Event> fetch(EventID event_id) const;
  DataSourceList get_no_event_objects() const;
  const std::shared_ptr<ViewCollection>& get_no_event() const { return no_event_; }

  sigc::signal<void()>& signal_no_event_collection_altered() { return no_event_collection_altered_; }

  static int64_t get_event_key(const DataSource& source);

 private:
  std::shared_ptr<ViewCollection> no_event_;
  Halcyra::ScopedConnection no_event_altered_;
  sigc::signal<void()> no_event_collection_altered_;
};
