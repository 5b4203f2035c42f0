/*
 * Keeps an event's media sorted by exposure time, with its name, comment and key item matching the
 * event table. attach_many and detach_many change the member list first, then tell the global
 * event collection and the event's own listeners, and update the view last, if one was made. init
 * builds the events from their rows and the media already in the registry, while the generating
 * methods place media without an event by name or starting day. Snapshots and proxies remake an
 * event for undo. members_ and joined_ must hold the same items between calls, since sorting looks
 * up each member's joining number.
 */
#include "photos/media/event.h"

#include <algorithm>
#include <cinttypes>
#include <unordered_map>

#include "common/log.h"
#include "common/printf.h"
#include "photos/core/detail/check.h"
#include "photos/core/event-view.h"
#include "photos/core/thumbnail-view.h"
#include "photos/db/database-error.h"
#include "photos/db/photo-table.h"
#include "photos/db/video-table.h"
#include "photos/media/event-source-collection.h"
#include "photos/media/media-collection-registry.h"
#include "photos/util/input-text.h"
#include "photos/util/time-utilities.h"

namespace {

// Returned by reference so that init can replace the pointer and internal_reset can clear it. It
// is null before init, which is why several callers test it.
std::shared_ptr<EventSourceCollection>& global_events() {
  static std::shared_ptr<EventSourceCollection> global;
  return global;
}

std::shared_ptr<MediaSourceCollection> media_collection(const char* type_name) {
  auto registry = MediaCollectionRegistry::get_instance();
  return registry ? registry->get_collection(type_name) : nullptr;
}

MediaSource& media_of(const DataObject& view) {
  return static_cast<MediaSource&>(*static_cast<const DataView&>(view).get_source());
}

bool is_exposure_change(const Alteration& alteration) { return alteration.has_detail("metadata", "exposure-time"); }

std::tm local_tm(int64_t time) {
  time_t t = static_cast<time_t>(time);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

// 04:00:00 local time of the calendar day `days` after the given one; the system decides on
// daylight saving, so a day across a change is 23 or 25 hours long.
int64_t four_am(std::tm day, int days) {
  // The day may leave the month's range here, and mktime puts it right: the 1st with days = -1
  // becomes day 0, the last day of the month before.
  day.tm_mday += days;
  day.tm_hour = 4;
  day.tm_min = 0;
  day.tm_sec = 0;
  day.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&day));
}

DataSourceList as_sources(const MediaSourceList& media) { return DataSourceList(media.begin(), media.end()); }

}  // namespace

// Takes over the row's values only. The members, the key item and the signal connections are added
// by create, so an event built directly with the constructor lacks them.
Event::Event(const EventRow& row, int64_t object_id) : EventSource(object_id), event_id_(row.event_id) {
  raw_name_ = prep_event_name(row.name);
  comment_ = row.comment;
  indexable_keywords_ = Indexable::prepare_indexable_string(raw_name_);
}

std::shared_ptr<Event> Event::create(const EventRow& row, int64_t object_id) {
  auto registry = MediaCollectionRegistry::get_instance();
  CORE_ASSERT(registry != nullptr);
  MediaSourceList found;
  // Ids that the registry cannot turn into a media object are skipped, so the event may start with
  // fewer members than the tables list.
  for (const auto& source_id : registry->get_source_ids_for_event_id(row.event_id))
    if (auto media = registry->fetch_media(source_id)) found.push_back(media);
  return create(row, object_id, std::move(found));
}

std::shared_ptr<Event> Event::create(const EventRow& row, int64_t object_id, MediaSourceList found) {
  auto event = std::make_shared<Event>(row, object_id);
  auto registry = MediaCollectionRegistry::get_instance();
  CORE_ASSERT(registry != nullptr);

  // From here on the list holds only what was really added, so nulls and duplicates are not
  // announced. The collection is told directly instead of through attach_many, which would also
  // send an alteration from an event still being set up.
  found = event->add_members(found);
  if (!found.empty() && global()) {
    DataSourceList sources = as_sources(found);
    global()->notify_container_contents_added(*event, sources, false);
    global()->notify_container_contents_altered(*event, &sources, false, nullptr, false);
  }

  std::shared_ptr<MediaSource> primary =
      row.primary_source_id ? registry->fetch_media(*row.primary_source_id) : nullptr;
  // Without a usable key item in the row, the first unrejected member takes its place and is
  // written to the table, so the next load finds it there. An event without members stays without
  // one.
  if (!primary && !event->members_.empty()) {
    primary = event->first_unrejected();
    EventTable::get_instance()->set_primary_source_id(event->event_id_, primary->get_source_id());
  }
  if (primary) event->take_primary(primary);

  // The handlers are bound to the raw pointer, because a shared one would keep the event alive as
  // long as the connections it owns. The destructor clears those connections.
  Event* raw = event.get();
  for (const char* type_name : {"thumb", "video"}) {
    if (auto collection = media_collection(type_name))
      event->connections_ +=
          collection->signal_item_destroyed().connect(sigc::mem_fun(*raw, &Event::on_media_destroyed));
  }
  return event;
}

Event::~Event() {
  // Disconnecting comes first, so that no destroyed-media signal can reach an event that is being
  // torn down. The view is halted as well, since get_media_views hands out shared pointers and a
  // caller may still hold it.
  connections_.clear();
  if (view_) view_->halt_all_monitoring();
}

void Event::init(const LoadProgress& progress) {
  auto events = EventSourceCollection::create();
  // The global pointer has to be set before the loop below, because Event::create announces each
  // event's members through global().
  global_events() = events;
  events->init();
  std::vector<EventRow> rows = EventTable::get_instance()->get_events();
  // The loaded media by event, as the tables would list them: photos before videos, each by row id.
  std::unordered_map<int64_t, MediaSourceList> by_event;
  if (auto registry = MediaCollectionRegistry::get_instance()) {
    for (const auto& collection : registry->get_all()) {
      // Row ids are compared only within one collection, since a photo and a video can both have
      // id 7. Each collection's list is sorted by itself and then appended, and the resulting
      // order gives the members their joining numbers, which decide between equal exposure times.
      std::unordered_map<int64_t, MediaSourceList> of_collection;
      for (const auto& object : collection->get_all()) {
        auto media = std::static_pointer_cast<MediaSource>(object);
        if (EventID event_id = media->get_event_id(); event_id.is_valid())
          of_collection[event_id.id].push_back(std::move(media));
      }
      auto by_id = [](const auto& a, const auto& b) { return a->get_instance_id() < b->get_instance_id(); };
      for (auto& [event_id, media] : of_collection) {
        // Collections hold their rows in id order as loaded; only later additions need the sort.
        if (!std::is_sorted(media.begin(), media.end(), by_id)) std::sort(media.begin(), media.end(), by_id);
        auto& all = by_event[event_id];
        all.insert(all.end(), media.begin(), media.end());
      }
    }
  }
  DataObjectList linked;
  DataSourceList unlinked;
  for (size_t i = 0; i < rows.size(); ++i) {
    auto found = by_event.find(rows[i].event_id.id);
    auto event = Event::create(rows[i], -1, found == by_event.end() ? MediaSourceList() : std::move(found->second));
    if (progress) progress(i, rows.size());
    // Events without media do not join the members. Their backlinks are restored and they are
    // handed over as unlinked, where convert_backlink_to_container can still find them among the
    // held events.
    if (event->get_media_count() == 0) {
      event->rehydrate_backlinks(*events, std::nullopt);
      unlinked.push_back(event);
    } else {
      linked.push_back(event);
    }
  }
  events->add_many(linked);
  events->init_add_many_unlinked(unlinked);
}

void Event::terminate() {}

const std::shared_ptr<EventSourceCollection>& Event::global() { return global_events(); }

void Event::internal_reset() {
  // The local copy keeps the collection alive while it detaches. The global pointer is cleared
  // first, so code reached from the detaching finds global() null and skips its announcements.
  if (auto events = global_events()) {
    global_events().reset();
    events->detach_all_collections();
  }
}

std::optional<std::string> Event::prep_event_name(const std::optional<std::string>& name) {
  using O = PrepareInputTextOptions;
  return prepare_input_text(name, O::VALIDATE | O::INVALID_IS_NULL | O::STRIP | O::STRIP_CRLF | O::NORMALIZE,
                            1024);
}

// Falls back from the given name to the formatted dates and then to the id: event 12 with neither
// a name nor a dated member is called "Event 12".
std::string Event::get_name() const {
  if (has_name()) return *raw_name_;
  if (auto range = get_formatted_daterange()) return *range;
  return Halcyra::format("Event %" PRId64, event_id_.id);
}

std::string Event::to_string() const {
  return Halcyra::format("Event [%" PRId64 "/%" PRId64 "] %s", event_id_.id, get_object_id(),
                         get_name().c_str());
}

// Two different objects for the same event id would be a broken program state, so this asserts
// instead of returning true for them.
bool Event::equals(const DataSource& other) const {
  if (this != &other) {
    if (auto* event = dynamic_cast<const Event*>(&other))
      CORE_ASSERT_MSG(event_id_.id != event->event_id_.id,
                      "assertion failed: (event_id.id != event.event_id.id)");
  }
  return EventSource::equals(other);
}

// An exposure time of 0 means that none is known. Such items sort ahead of later times and are
// stepped over: with times 0, 0, 500 and 900 the start is 500. The result is 0 only if no member
// has a time.
int64_t Event::get_start_time() const {
  for (const auto& media : members_) {
    int64_t time = media->get_exposure_time();
    if (time != 0) return time;
  }
  return 0;
}

int64_t Event::get_end_time() const { return members_.empty() ? 0 : members_.back()->get_exposure_time(); }

uint64_t Event::get_total_filesize() const {
  uint64_t total = 0;
  for (const auto& media : members_) total += media->get_filesize();
  return total;
}

int Event::get_media_count() const { return static_cast<int>(members_.size()); }

std::vector<std::shared_ptr<MediaSource>> Event::get_media() const { return members_; }

bool Event::contains_media_type(const std::string& media_type) const {
  for (const auto& media : members_)
    if (media->get_typename() == media_type) return true;
  return false;
}

// Tests a half-open span of one day that starts at 04:00. If the first member was taken at 02:30
// on the 10th, the span runs from 04:00 on the 9th up to, but not including, 04:00 on the 10th; at
// 09:00 on the 10th, it runs from 04:00 that day to 04:00 on the 11th.
bool Event::is_in_starting_day(int64_t time) const {
  if (members_.empty()) return false;
  std::tm earliest = local_tm(members_.front()->get_exposure_time());
  // Before 04:00 an item belongs to the day that began the evening before.
  int back = earliest.tm_hour < 4 ? -1 : 0;
  int64_t boundary = four_am(earliest, back);
  int64_t next = four_am(earliest, back + 1);
  return boundary <= time && time < next;
}

std::optional<std::string> Event::get_formatted_daterange() const {
  int64_t start = get_start_time();
  int64_t end = get_end_time();
  if (end == 0) {
    // With no time at either end there is nothing to format, and get_name goes on to the id.
    if (start == 0) return std::nullopt;
    return format_local_date(local_tm(start));
  }
  std::tm from = local_tm(start);
  std::tm to = local_tm(end);
  // The whole date counts: the same day and month of a later year is a span too.
  if (from.tm_mday != to.tm_mday || from.tm_mon != to.tm_mon || from.tm_year != to.tm_year)
    return format_local_datespan(from, to);
  return format_local_date(from);
}

bool Event::rename(const std::optional<std::string>& name) {
  std::optional<std::string> prepared = prep_event_name(name);
  // A name equal to the date text is stored as an empty string. Otherwise, confirming the
  // displayed default would fix it as a name, and it would no longer follow the dates when the
  // members change.
  if (prepared && prepared == get_formatted_daterange()) prepared = std::string();
  bool stored = EventTable::get_instance()->rename(event_id_, prepared);
  // The table is written first, so a failed write leaves the name in memory as it was and sends no
  // signal.
  if (!stored) return false;
  raw_name_ = prepared;
  indexable_keywords_ = Indexable::prepare_indexable_string(raw_name_);
  notify_altered(Alteration::from_list("metadata:name, indexable:keywords"));
  return true;
}

bool Event::set_comment(const std::optional<std::string>& comment) {
  std::optional<std::string> prepared = MediaSource::prep_comment(comment);
  // A missing comment is written as an empty string, while the field in memory stays without a
  // value.
  bool stored = EventTable::get_instance()->set_comment(event_id_, prepared.value_or(""));
  if (!stored) return false;
  comment_ = prepared;
  notify_altered(Alteration::from_list("metadata:comment, indexable:keywords"));
  return true;
}

int64_t Event::get_creation_time() const { return EventTable::get_instance()->get_time_created(event_id_); }

// Key item and thumbnails.

std::shared_ptr<MediaSource> Event::first_unrejected() const {
  for (const auto& media : members_)
    if (media->is_unrejected_media()) return media;
  // If all members are rejected the earliest one serves, so the result is null only for an event
  // without members.
  return members_.empty() ? nullptr : members_.front();
}

// Changes the key item in memory only, without writing to the table or announcing a new thumbnail;
// set_primary_source does both around it. The old item's connection is dropped first, or its
// thumbnail changes would still be passed on as the event's.
void Event::take_primary(const std::shared_ptr<MediaSource>& source) {
  primary_thumbnail_.disconnect();
  primary_source_ = source;
  if (source)
    primary_thumbnail_ = source->signal_thumbnail_altered().connect([this] { notify_thumbnail_altered(); });
}

bool Event::set_primary_source(const std::shared_ptr<MediaSource>& source) {
  CORE_RETURN_VAL_IF_FAIL(source != nullptr, false);
  // The key item has to be a member already, so callers attach the media first.
  CORE_ASSERT_MSG(contains(*source), "assertion failed: (view.has_view_for_source (source))");
  if (!EventTable::get_instance()->set_primary_source_id(event_id_, source->get_source_id())) return false;
  take_primary(source);
  notify_thumbnail_altered();
  return true;
}

PixbufPtr Event::get_thumbnail(int scale) {
  return primary_source_ ? primary_source_->get_thumbnail(scale) : PixbufPtr();
}

PixbufPtr Event::create_thumbnail(int scale) {
  return primary_source_ ? primary_source_->create_thumbnail(scale) : PixbufPtr();
}

std::string Event::get_representative_id() const {
  return primary_source_ ? primary_source_->get_source_id() : get_source_id();
}

PhotoFileFormat Event::get_preferred_thumbnail_format() const {
  return primary_source_ ? primary_source_->get_preferred_thumbnail_format()
                         : photo_file_format_get_system_default_format();
}

// A failed preview gives an empty pixbuf, the same answer as for an event without a key item, so
// callers need to handle only that one case.
PixbufPtr Event::get_preview_pixbuf(const Scaling& scaling) {
  if (!primary_source_) return {};
  try {
    return primary_source_->get_preview_pixbuf(scaling);
  } catch (const Glib::Error&) {
    return {};
  }
}

void Event::mirror_photos(ViewCollection& view, ViewCollection::CopyView copy_view) {
  view.mirror(get_media_views(), std::move(copy_view));
}

const std::shared_ptr<ViewCollection>& Event::get_media_views() {
  // The view is made on first request and kept. Until then, attaching and detaching skip the work
  // of keeping it up to date.
  if (!view_) {
    view_ = ViewCollection::create(Halcyra::format("ViewCollection for Event %" PRId64, event_id_.id));
    // The comparator is set before any view is added, so the views are ordered from the start. The
    // second function names the alterations that affect the order, which is exposure time alone.
    view_->set_comparator(
        [](const DataObject& a, const DataObject& b) {
          return media_of(a).get_exposure_time() - media_of(b).get_exposure_time();
        },
        [](const DataObject&, const Alteration& alteration) { return is_exposure_change(alteration); });
    // Added in the members' order, the views' ordinals break ties the way joining order does.
    DataObjectList views;
    views.reserve(members_.size());
    for (const auto& media : members_) views.push_back(ThumbnailView::create(media));
    view_->add_many(views);
  }
  return view_;
}

// Membership.

std::vector<std::shared_ptr<MediaSource>>::iterator Event::insert_position(const MediaSource& source,
                                                                           uint64_t joined) {
  // The search key is the pair of time and joining number. If two members at time 20 have joining
  // numbers 0 and 2, an item moved to time 20 with number 1 lands between them. Each member
  // compared must be in joined_, as at() throws for a missing one, and members_ must already be
  // sorted.
  const int64_t time = source.get_exposure_time();
  return std::upper_bound(members_.begin(), members_.end(), std::pair(time, joined),
                          [this](const std::pair<int64_t, uint64_t>& key, const std::shared_ptr<MediaSource>& m) {
                            int64_t other = m->get_exposure_time();
                            return key.first != other ? key.first < other : key.second < joined_.at(m.get());
                          });
}

MediaSourceList Event::add_members(const MediaSourceList& media) {
  MediaSourceList added;
  added.reserve(media.size());
  // emplace fails for an item that is already a member or appears twice in the list, so the next
  // number is used up only by items that really join.
  for (const auto& source : media)
    if (source && joined_.emplace(source.get(), next_joined_).second) {
      ++next_joined_;
      added.push_back(source);
    }
  if (added.empty()) return added;
  if (members_.empty() || added.size() > 1) {
    // One sort for a batch (the load hands every event its media at once), on keys read once.
    struct Keyed {
      int64_t time;
      uint64_t joined;
      std::shared_ptr<MediaSource> media;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(members_.size() + added.size());
    for (auto& member : members_) {
      const MediaSource* raw = member.get();
      keyed.push_back({raw->get_exposure_time(), joined_.at(raw), std::move(member)});
    }
    // Recovers the first number given out above: if three items joined as 5, 6 and 7, next_joined_
    // is now 8, and 8 - 3 is 5. The added list has the same order as the numbering, so counting up
    // from there gives each item its own number.
    uint64_t joined = next_joined_ - added.size();
    for (const auto& source : added) keyed.push_back({source->get_exposure_time(), joined++, source});
    auto before = [](const Keyed& a, const Keyed& b) { return a.time != b.time ? a.time < b.time : a.joined < b.joined; };
    if (!std::is_sorted(keyed.begin(), keyed.end(), before)) std::sort(keyed.begin(), keyed.end(), before);
    members_.clear();
    members_.reserve(keyed.size());
    for (auto& k : keyed) members_.push_back(std::move(k.media));
  } else {
    // A single item goes into an already sorted list, so a binary search replaces the sort. Its
    // joining number was entered above and is reused here.
    members_.insert(insert_position(*added.front(), joined_.at(added.front().get())), added.front());
  }
  return added;
}

MediaSourceList Event::remove_members(const MediaSourceList& media) {
  MediaSourceList removed;
  // Items leave joined_ first, and one pass then drops each member no longer found there, so
  // removing many costs a single walk through the list. An item named twice is reported once,
  // because its second erase finds nothing.
  for (const auto& source : media)
    if (source && joined_.erase(source.get()) > 0) removed.push_back(source);
  if (removed.empty()) return removed;
  std::erase_if(members_, [this](const std::shared_ptr<MediaSource>& m) { return !joined_.count(m.get()); });
  return removed;
}

void Event::attach(const std::shared_ptr<MediaSource>& source) {
  CORE_RETURN_IF_FAIL(source != nullptr);
  attach_many({source});
}

void Event::attach_many(const MediaSourceList& media) {
  MediaSourceList added = add_members(media);
  if (added.empty()) return;
  // Listeners run during the announcement and may let go of the event, so a reference is held
  // until the view has been updated.
  auto keep = self();
  on_media_added(added);
  if (view_) {
    DataObjectList views;
    views.reserve(added.size());
    for (const auto& source : added) views.push_back(ThumbnailView::create(source));
    view_->add_many(views);
  }
}

void Event::detach(const MediaSource& source) {
  // The source must be owned by a shared_ptr, as shared_from_this throws otherwise.
  detach_many({std::static_pointer_cast<MediaSource>(const_cast<MediaSource&>(source).shared_from_this())});
}

void Event::detach_many(const MediaSourceList& media) {
  // Losing its last item can destroy the event while it is still announcing.
  auto keep = self();
  MediaSourceList removed = remove_members(media);
  if (removed.empty()) return;
  on_media_removed(removed);
  if (view_) {
    auto marker = view_->start_marking();
    for (const auto& source : removed)
      if (auto view = view_->get_view_for_source(*source)) marker->mark(view);
    if (marker->get_count() > 0) view_->remove_marked(*marker);
  }
}

MediaSourceList Event::views_to_media(const DataSourceList& sources) {
  MediaSourceList media;
  for (const auto& source : sources) media.push_back(std::static_pointer_cast<MediaSource>(source));
  return media;
}

void Event::on_media_added(const MediaSourceList& added) {
  DataSourceList media = as_sources(added);
  // The flag tells the collection whether the media came back through establish_link or
  // establish_link_many, which set it around their calls, or were added in the ordinary way.
  if (auto events = global()) {
    events->notify_container_contents_added(*this, media, relinking_);
    events->notify_container_contents_altered(*this, &media, relinking_, nullptr, false);
  }
  notify_altered(Alteration::from_list("contents:added, metadata:time"));
}

void Event::on_media_removed(const MediaSourceList& media) {
  auto keep = self();
  DataSourceList sources = as_sources(media);
  auto events = global();
  if (events) {
    events->notify_container_contents_removed(*this, sources, unlinking_);
    events->notify_container_contents_altered(*this, nullptr, false, &sources, unlinking_);
  }
  // The members are already gone from the list at this point, so get_media_count and
  // first_unrejected see only what remains. A removed key item is replaced before the alteration
  // goes out, and listeners then find the new one.
  bool primary_removed = false;
  for (const auto& source : media) primary_removed |= source == primary_source_;
  if (primary_removed) {
    if (get_media_count() == 0)
      take_primary(nullptr);
    else
      set_primary_source(first_unrejected());
  }
  // An event that lost its last item sends no alteration. It is handed to the collection to
  // evaporate, or simply left empty when there is no collection.
  if (get_media_count() > 0)
    notify_altered(Alteration::from_list("contents:removed, metadata:time"));
  else if (events)
    events->evaporate(*this);
}

void Event::internal_notify_member_altered(MediaSource& source, const Alteration& alteration) {
  auto found = joined_.find(&source);
  if (found == joined_.end()) return;
  if (is_exposure_change(alteration)) {
    // The item's time has already changed, so it may stand in the wrong place and a binary search
    // could miss it; hence the linear search. It is taken out before insert_position runs, which
    // needs the rest in order, and it keeps its old joining number.
    auto at = std::find_if(members_.begin(), members_.end(), [&](const auto& m) { return m.get() == &source; });
    CORE_ASSERT(at != members_.end());
    std::shared_ptr<MediaSource> member = std::move(*at);
    members_.erase(at);
    members_.insert(insert_position(source, found->second), std::move(member));
    auto keep = self();
    // An event without a name of its own shows its dates as the name, so a changed time may change
    // the name too.
    notify_altered(Alteration::from_list(has_name() ? "metadata:time" : "metadata:time, metadata:name"));
    return;
  }
  if (!alteration.has_detail("metadata", "rating")) return;
  CORE_ASSERT_MSG(primary_source_ != nullptr, "assertion failed: (get_primary_source () is MediaSource)");
  // Only a rejected key item is replaced, so a new rating on another member leaves a good one in
  // place. If all are rejected, the earliest member takes over.
  if (primary_source_->get_rating() == Rating::REJECTED) {
    auto candidate = first_unrejected();
    if (candidate != primary_source_) set_primary_source(candidate);
  }
}

void Event::on_media_destroyed(const std::shared_ptr<DataSource>& source) {
  auto* media = dynamic_cast<MediaSource*>(source.get());
  // The signal comes from the whole photo or video collection, so most of this check's work is
  // turning away media of other events.
  if (!media || !contains(*media)) return;
  detach_many({std::static_pointer_cast<MediaSource>(source)});
}

// on_media_removed clears the key item when the last member goes, so an event that comes back has
// to choose one again. The assertion guarantees a member to choose, as set_primary_source refuses
// null.
void Event::notify_relinking(SourceCollection& collection) {
  CORE_ASSERT_MSG(get_media_count() > 0, "assertion failed: (get_media_count () > 0)");
  if (!primary_source_) set_primary_source(first_unrejected());
  EventSource::notify_relinking(collection);
}

// Links.

bool Event::has_links() const {
  SourceBacklink backlink = get_backlink();
  for (const char* type_name : {"thumb", "video"}) {
    auto collection = media_collection(type_name);
    if (collection && collection->has_backlink(backlink)) return true;
  }
  return false;
}

void Event::break_link(DataSource& source) {
  // The flag stays up for the length of the call, so a removal that reaches on_media_removed from
  // within it is reported as unlinking.
  unlinking_ = true;
  static_cast<MediaSource&>(source).set_event(nullptr);
  unlinking_ = false;
}

void Event::establish_link(DataSource& source) {
  relinking_ = true;
  static_cast<MediaSource&>(source).set_event(self());
  relinking_ = false;
}

void Event::links_many(const DataSourceList& sources, Event* event) {
  MediaSourceList media = views_to_media(sources);
  MediaSourceList photos, videos;
  // Photos and videos are split because each collection brings its own transaction controller. A
  // kind without items, or without a registered collection, is skipped.
  MediaSourceCollection::filter_media(media, &photos, &videos);
  std::shared_ptr<Event> target = event ? event->self() : nullptr;
  auto keep = self();
  if (auto collection = media_collection("thumb"); collection && !photos.empty())
    MediaSource::set_many_to_event(photos, target, collection->get_transaction_controller());
  if (auto collection = media_collection("video"); collection && !videos.empty())
    MediaSource::set_many_to_event(videos, target, collection->get_transaction_controller());
}

void Event::break_link_many(const DataSourceList& sources) {
  unlinking_ = true;
  links_many(sources, nullptr);
  unlinking_ = false;
}

void Event::establish_link_many(const DataSourceList& sources) {
  relinking_ = true;
  links_many(sources, this);
  relinking_ = false;
}

// Life cycle.

void Event::destroy() {
  if (view_) view_->halt_all_monitoring();
  try {
    EventTable::get_instance()->remove(event_id_);
  } catch (const Glib::Error& error) {
    if (error.domain() == DatabaseError::domain().quark()) TransactionController::report_error(error);
    HLOG_CRITICAL("%s", error.what().c_str());
    return;
  }
  PhotoTable::get_instance()->drop_event(event_id_);
  VideoTable::get_instance()->drop_event(event_id_);
  EventSource::destroy();
}

// The source's id is given to the new row, but the source itself is not linked to the event; that
// is left to the caller. A table error is reported and gives null.
std::shared_ptr<Event> Event::create_empty_event(const std::shared_ptr<MediaSource>& source) {
  CORE_RETURN_VAL_IF_FAIL(source != nullptr, nullptr);
  EventRow row;
  try {
    row = EventTable::get_instance()->create(source->get_source_id(), std::nullopt);
  } catch (const Glib::Error& error) {
    TransactionController::report_error(error);
    return nullptr;
  }
  auto event = Event::create(row);
  global()->add(event);
  HLOG_DEBUG("Created empty event %s", event->to_string().c_str());
  return event;
}

std::pair<std::shared_ptr<Event>, bool> Event::generate_event(const std::shared_ptr<MediaSource>& media,
                                                              ViewCollection& events_so_far,
                                                              const std::optional<std::string>& event_name) {
  int64_t exposure_time = media->get_exposure_time();
  // Without a time or a name there is nothing to match by, so the item stays without an event.
  if (exposure_time == 0 && !event_name) {
    HLOG_DEBUG("Skipping event assignment to %s: no exposure time and no event name",
               media->to_string().c_str());
    return {nullptr, false};
  }
  // The first event in the view that matches, by name or by starting day, is taken. Only an event
  // with a name of its own is compared by name, so a date text used as a display name never
  // matches.
  for (int i = 0; i < events_so_far.get_count(); ++i) {
    auto view = std::static_pointer_cast<DataView>(events_so_far.get_at(i));
    auto event = std::dynamic_pointer_cast<Event>(view->get_source());
    if (!event) continue;
    if (event_name && event->has_name() && *event_name == event->get_name()) return {event, false};
    if (event->is_in_starting_day(exposure_time)) return {event, false};
  }
  EventRow row;
  try {
    row = EventTable::get_instance()->create(media->get_source_id(), std::nullopt);
  } catch (const Glib::Error& error) {
    if (error.domain() == DatabaseError::domain().quark())
      TransactionController::report_error(error);
    else
      HLOG_CRITICAL("%s", error.what().c_str());
    return {nullptr, false};
  }
  auto event = Event::create(row);
  // The row is made without a name and then renamed, so the name is cleaned and indexed in the
  // same way as one typed later.
  if (event_name) event->rename(event_name);
  // Adding the new event to the view lets later items of the same run find it: the first photo of
  // a day creates the event and the next one joins it.
  events_so_far.add(EventView::create(event));
  return {event, true};
}

void Event::generate_single_event(const std::shared_ptr<MediaSource>& media, ViewCollection& events_so_far,
                                  const std::optional<std::string>& event_name) {
  CORE_RETURN_IF_FAIL(media != nullptr);
  if (media->get_event()) return;
  auto [event, is_new] = generate_event(media, events_so_far, event_name);
  if (!event) return;
  // The item is given its event before a new event enters the global collection. Events that were
  // found are not added again.
  media->set_event(event);
  if (is_new) global()->add(event);
}

void Event::generate_many_events(const MediaSourceList& media, ViewCollection& events_so_far) {
  DataObjectList new_events;
  for (const auto& item : media) {
    if (item->get_event()) continue;
    auto [event, is_new] = generate_event(item, events_so_far, std::nullopt);
    if (!event) continue;
    item->set_event(event);
    if (is_new) new_events.push_back(event);
  }
  // New events are collected and added in one call, so a large import does not announce them one
  // at a time.
  if (!new_events.empty()) global()->add_many(new_events);
}

// Undo.

std::shared_ptr<SourceSnapshot> Event::save_snapshot() { return std::make_shared<EventSnapshot>(*this); }

std::shared_ptr<SourceProxy> Event::get_proxy() { return std::make_shared<EventProxy>(*this); }

// The row is read from the table, and the strong references keep the key item and members alive
// for the undo. The collections are watched, because a snapshot is useless once media it needs has
// been destroyed.
Event::EventSnapshot::EventSnapshot(Event& event)
    : row_(EventTable::get_instance()->get_row(event.event_id_).value_or(EventRow())),
      primary_source_(event.primary_source_),
      attached_sources_(event.get_media()) {
  for (const char* type_name : {"thumb", "video"}) {
    if (auto collection = media_collection(type_name))
      connections_ += collection->signal_item_destroyed().connect(
          sigc::mem_fun(*this, &EventSnapshot::on_media_destroyed));
  }
}

void Event::EventSnapshot::on_media_destroyed(const std::shared_ptr<DataSource>& source) {
  bool kept = primary_source_ && primary_source_->equals(*source);
  for (const auto& media : attached_sources_) kept |= media == source;
  // One lost item breaks the whole snapshot: everything it holds is released before the base class
  // is told.
  if (kept) notify_broken();
}

void Event::EventSnapshot::notify_broken() {
  row_ = EventRow();
  primary_source_.reset();
  attached_sources_.clear();
  SourceSnapshot::notify_broken();
}

std::shared_ptr<DataSource> Event::EventProxy::reconstitute(int64_t object_id,
                                                            const std::shared_ptr<SourceSnapshot>& snapshot) {
  auto* event_snapshot = dynamic_cast<EventSnapshot*>(snapshot.get());
  CORE_ASSERT_MSG(event_snapshot != nullptr, "assertion failed: (event_snapshot != null)");
  EventRow row = event_snapshot->get_row();
  // The table gives the row a new event id, which replaces the saved one before the event is
  // built. The object id, in contrast, is the one passed in by the caller.
  row.event_id = EventTable::get_instance()->create_from_row(row);
  auto event = Event::create(row, object_id);
  global()->add(event);
  CORE_ASSERT_MSG(global()->contains(*event), "assertion failed: (global.contains (event))");
  HLOG_DEBUG("Reconstituted event %s", event->to_string().c_str());
  return event;
}
