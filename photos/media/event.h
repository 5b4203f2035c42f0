#pragma once
// The photos and videos taken on one day. Membership is stored in the media rows, the event's own
// row (name, key item, creation time, comment) in the event table. Every event lives in the one
// global collection (Event::global), keeps its media ordered by exposure time (ties in the order they
// joined) and a key item whose thumbnail stands for it. The view collection a page mirrors is made on
// first need and then kept in step: a large library loads far more events than anyone opens. A day starts at 04:00 local time. An event whose
// last item leaves is held or destroyed by the container machinery of its collection, and can be
// recreated for an undo from a snapshot.
//
// Media items refer to their event weakly; the event holds its media.
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/connections.h"
#include "photos/core/event-source.h"
#include "photos/core/source-interfaces.h"
#include "photos/core/source-proxy.h"
#include "photos/core/view-collection.h"
#include "photos/db/event-table.h"
#include "photos/media/media-source.h"

class EventSourceCollection;

class Event : public EventSource, public ContainerSource, public Proxyable, public Indexable {
 public:
  class EventSnapshot;
  class EventProxy;

  // Called with (current, total) while loading.
  using LoadProgress = std::function<void(uint64_t current, uint64_t total)>;

  // Builds the event from its row and gathers its media from the registry.
  Event(const EventRow& row, int64_t object_id = -1);
  static std::shared_ptr<Event> create(const EventRow& row, int64_t object_id = -1);
  // The same with its media already found (start-up groups every loaded medium by event at once).
  static std::shared_ptr<Event> create(const EventRow& row, int64_t object_id, MediaSourceList media);
  ~Event() override;

  // Loads every event row into the global collection. The registry's media collections must be
  // registered and loaded first.
  static void init(const LoadProgress& progress = nullptr);
  static void terminate();
  // Null before init.
  static const std::shared_ptr<EventSourceCollection>& global();

  static std::optional<std::string> prep_event_name(const std::optional<std::string>& name);

  // Data object and source.
  std::string get_name() const override;
  std::string to_string() const override;
  std::string get_typename() const override { return "event"; }
  int64_t get_instance_id() const override { return event_id_.id; }
  std::shared_ptr<SourceSnapshot> save_snapshot() override;
  bool equals(const DataSource& other) const override;
  void destroy() override;
  void notify_relinking(SourceCollection& collection) override;

  // Thumbnails come from the key item.
  PixbufPtr get_thumbnail(int scale) override;
  PixbufPtr create_thumbnail(int scale) override;
  std::string get_representative_id() const override;
  PhotoFileFormat get_preferred_thumbnail_format() const override;
  // Null without a key item or when it cannot be made.
  PixbufPtr get_preview_pixbuf(const Scaling& scaling);

  // Event source.
  // The first exposure time that is not 0; 0 when none.
  int64_t get_start_time() const override;
  int64_t get_end_time() const override;
  uint64_t get_total_filesize() const override;
  int get_media_count() const override;
  std::vector<std::shared_ptr<MediaSource>> get_media() const override;
  std::optional<std::string> get_comment() const override { return comment_; }
  bool set_comment(const std::optional<std::string>& comment) override;

  // Container.
  bool has_links() const override;
  SourceBacklink get_backlink() const override { return SourceBacklink::from_source(*this); }
  void break_link(DataSource& source) override;
  void break_link_many(const DataSourceList& sources) override;
  void establish_link(DataSource& source) override;
  void establish_link_many(const DataSourceList& sources) override;

  std::shared_ptr<SourceProxy> get_proxy() override;
  std::optional<std::string> get_indexable_keywords() const override { return indexable_keywords_; }

  EventID get_event_id() const { return event_id_; }
  bool has_name() const { return raw_name_ && !raw_name_->empty(); }
  std::optional<std::string> get_raw_name() const { return raw_name_; }
  // The local dates of the first and the last item; none for an event without dated items.
  std::optional<std::string> get_formatted_daterange() const;
  // A name equal to the date range is stored empty, so the event keeps showing its dates.
  bool rename(const std::optional<std::string>& name);
  int64_t get_creation_time() const;
  bool contains_media_type(const std::string& media_type) const;
  // Whether the time falls on the day (04:00 to 04:00 local time) of the earliest item.
  bool is_in_starting_day(int64_t time) const;

  std::shared_ptr<MediaSource> get_primary_source() const { return primary_source_; }
  // The source must be one of the event's media.
  bool set_primary_source(const std::shared_ptr<MediaSource>& source);

  // Makes `view` mirror this event's media.
  void mirror_photos(ViewCollection& view, ViewCollection::CopyView copy_view);
  bool contains(const MediaSource& source) const { return joined_.count(&source) > 0; }

  // Called by the media items when they join or leave.
  void attach(const std::shared_ptr<MediaSource>& source);
  void attach_many(const MediaSourceList& media);
  void detach(const MediaSource& source);
  void detach_many(const MediaSourceList& media);
  // Called by a member for each of its alterations, as its views would hear of them.
  void internal_notify_member_altered(MediaSource& source, const Alteration& alteration);

  // A new event whose key item is the source (which is not moved into it); null on a database error.
  static std::shared_ptr<Event> create_empty_event(const std::shared_ptr<MediaSource>& source);
  // Puts the item into the event of its day among `events_so_far` (a collection of event views), or
  // into a new one that joins `events_so_far` and the global collection.
  static void generate_single_event(const std::shared_ptr<MediaSource>& media, ViewCollection& events_so_far,
                                    const std::optional<std::string>& event_name = std::nullopt);
  static void generate_many_events(const MediaSourceList& media, ViewCollection& events_so_far);

  // Test-only: forgets the global collection.
  static void internal_reset();

 private:
  // Yields the event and whether it is new.
  static std::pair<std::shared_ptr<Event>, bool> generate_event(const std::shared_ptr<MediaSource>& media,
                                                                ViewCollection& events_so_far,
                                                                const std::optional<std::string>& event_name);
  static MediaSourceList views_to_media(const DataSourceList& sources);
  std::shared_ptr<Event> self() { return std::static_pointer_cast<Event>(shared_from_this()); }
  std::shared_ptr<MediaSource> first_unrejected() const;
  void take_primary(const std::shared_ptr<MediaSource>& source);
  // Adds the media not in the event yet; the ones added.
  MediaSourceList add_members(const MediaSourceList& media);
  MediaSourceList remove_members(const MediaSourceList& media);
  // Where a member belongs by exposure time and joining order.
  std::vector<std::shared_ptr<MediaSource>>::iterator insert_position(const MediaSource& source, uint64_t joined);
  const std::shared_ptr<ViewCollection>& get_media_views();
  void on_media_added(const MediaSourceList& added);
  void on_media_removed(const MediaSourceList& removed);
  void on_media_destroyed(const std::shared_ptr<DataSource>& source);
  void links_many(const DataSourceList& sources, Event* event);

  EventID event_id_;
  std::optional<std::string> raw_name_;
  std::shared_ptr<MediaSource> primary_source_;
  Halcyra::ScopedConnection primary_thumbnail_;
  // By exposure time, ties by joining order: the order the views of a page sort in.
  std::vector<std::shared_ptr<MediaSource>> members_;
  // Each member's place in the joining order.
  std::unordered_map<const MediaSource*, uint64_t> joined_;
  uint64_t next_joined_ = 0;
  // Null until a page mirrors the event.
  std::shared_ptr<ViewCollection> view_;
  bool unlinking_ = false;
  bool relinking_ = false;
  std::optional<std::string> indexable_keywords_;
  std::optional<std::string> comment_;
  Halcyra::Connections connections_;
};

// The state an undo needs to recreate a destroyed event. Broken when its key item or one of its
// media is destroyed.
class Event::EventSnapshot : public SourceSnapshot {
 public:
  explicit EventSnapshot(Event& event);

  const EventRow& get_row() const { return row_; }
  const std::shared_ptr<MediaSource>& get_primary_source() const { return primary_source_; }
  const MediaSourceList& get_attached_sources() const { return attached_sources_; }

  void notify_broken() override;

 private:
  void on_media_destroyed(const std::shared_ptr<DataSource>& source);

  EventRow row_;
  std::shared_ptr<MediaSource> primary_source_;
  MediaSourceList attached_sources_;
  Halcyra::Connections connections_;
};

class Event::EventProxy : public SourceProxy {
 public:
  explicit EventProxy(Event& event) : SourceProxy(event) {}

 protected:
  std::shared_ptr<DataSource> reconstitute(int64_t object_id,
                                           const std::shared_ptr<SourceSnapshot>& snapshot) override;
};
