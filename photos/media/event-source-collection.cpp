/*
 * Ties events to the photo and video collections and finds the event behind a media item, an id or
 * a backlink. The constructor attaches the collections that the registry holds at that moment, so
 * the registry must be filled first. init then builds a view of the media without an event and
 * passes its changes on as a signal without arguments.
 */
#include "photos/media/event-source-collection.h"

#include "photos/core/thumbnail-view.h"
#include "photos/media/event.h"
#include "photos/media/media-collection-registry.h"

namespace {

// Admits exactly the media items without an event.
class NoEventViewManager : public ViewManager {
 public:
  // The unchecked cast holds because init gives this manager only the photo and video collections
  // to watch.
  bool include_in_view(DataSource& source) override {
    return static_cast<MediaSource&>(source).get_event_id().is_invalid();
  }
  std::shared_ptr<DataView> create_view(const std::shared_ptr<DataSource>& source) override {
    return ThumbnailView::create(source);
  }
};

const char* const MEDIA_KINDS[] = {"thumb", "video"};

}  // namespace

// The key function is static because the base constructor takes it before this object is complete.
EventSourceCollection::EventSourceCollection()
    : ContainerSourceCollection("event", "EventSourceCollection", get_event_key) {
  if (auto registry = MediaCollectionRegistry::get_instance()) {
    for (const char* type_name : MEDIA_KINDS)
      if (auto collection = registry->get_collection(type_name)) attach_collection(collection);
  }
}

std::shared_ptr<EventSourceCollection> EventSourceCollection::create() {
  return std::make_shared<EventSourceCollection>();
}

int64_t EventSourceCollection::get_event_key(const DataSource& source) {
  return static_cast<const Event&>(source).get_event_id().id;
}

void EventSourceCollection::init() {
  no_event_ = ViewCollection::create("No Event View Collection");
  auto manager = std::make_shared<NoEventViewManager>();
  auto prereq = Alteration::create("metadata", "event");
  if (auto registry = MediaCollectionRegistry::get_instance()) {
    for (const char* type_name : MEDIA_KINDS)
      if (auto collection = registry->get_collection(type_name))
        no_event_->monitor_source_collection(collection, manager, prereq);
  }
  // The lists of added and removed views are dropped, so listeners have to ask
  // get_no_event_objects for the current state.
  no_event_altered_ = no_event_->signal_contents_altered().connect(
      [this](const DataObjectList*, const DataObjectList*) { no_event_collection_altered_.emit(); });
}

bool EventSourceCollection::holds_type_of_source(const DataSource& source) const {
  return dynamic_cast<const Event*>(&source) != nullptr;
}

// Both a source that is not media and media without an event give nullopt, never an empty list.
std::optional<DataSourceList> EventSourceCollection::get_containers_holding_source(
    const DataSource& source) const {
  auto* media = dynamic_cast<const MediaSource*>(&source);
  if (!media) return std::nullopt;
  auto event = media->get_event();
  if (!event) return std::nullopt;
  return DataSourceList{event};
}

std::shared_ptr<DataSource> EventSourceCollection::convert_backlink_to_container(
    const SourceBacklink& backlink) const {
  EventID event_id(backlink.get_instance_id());
  if (auto event = fetch(event_id)) return event;
  for (const auto& held : get_holding_tank()) {
    auto event = std::static_pointer_cast<Event>(held);
    if (event->get_event_id() == event_id) return event;
  }
  return nullptr;
}

std::shared_ptr<Event> EventSourceCollection::fetch(EventID event_id) const {
  return std::static_pointer_cast<Event>(fetch_by_key(event_id.id));
}

// Before init there is no view, and the result is an empty list.
DataSourceList EventSourceCollection::get_no_event_objects() const {
  return no_event_ ? no_event_->get_sources() : DataSourceList();
}
