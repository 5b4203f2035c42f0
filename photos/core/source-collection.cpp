/*
 * Carries sources out of the collection and back, and keeps an index from each backlink to the
 * sources that recorded it. Destroying and unlinking both walk the marked members first, collect
 * those visited, emit the signals while they are still members, and remove them in one batch at
 * the end. Relinking runs the other way: the sources are told, added, announced, then told again.
 * The index is created on first use, and an entry is dropped as soon as its set is empty, so
 * finding a key means that some source holds that backlink.
 */
#include "photos/core/source-collection.h"

#include <glibmm/error.h>

#include "photos/core/detail/check.h"
#include "photos/core/detail/cast.h"

namespace {
DataObjectList as_objects(const DataSourceList& sources) {
  return DataObjectList(sources.begin(), sources.end());
}

// The cast is unchecked, so the object must really be a DataSource, the condition valid_type
// tests.
std::shared_ptr<DataSource> as_source(const std::shared_ptr<DataObject>& object) {
  return std::static_pointer_cast<DataSource>(object);
}
}  // namespace

SourceCollection::SourceCollection(std::string name) : DataCollection(std::move(name)) {}

SourceCollection::~SourceCollection() = default;

bool SourceCollection::valid_type(const DataObject& object) const {
  return PhotosCoreDetail::cast<const DataSource>(&object) != nullptr;
}

// With this default answer no failure is collected, so destroy_marked returns 0 and lists nothing;
// a derived collection must override it to get a report.
bool SourceCollection::is_media_source(const DataSource&) const { return false; }

// If three sources are visited and two deletions fail, one of them for a media source, all three
// are destroyed and removed and the answer is 1.
int SourceCollection::destroy_marked(Marker& marker, bool delete_backing, const ProgressMonitor& progress,
                                     DataSourceList* not_removed) {
  // Removal is put off through a second marker, so membership does not change under the walk over
  // the first one.
  auto remove_marker = start_marking();
  DataSourceList destroyed;
  DataSourceList failed;
  act_on_marked(
      marker,
      [&](const std::shared_ptr<DataObject>& object) {
        auto source = as_source(object);
        if (delete_backing) {
          bool deleted = false;
          try {
            deleted = source->internal_delete_backing();
          } catch (const Glib::Error&) {
            // Reported through the count and list; callers show their own message.
            deleted = false;
          }
          if (!deleted && is_media_source(*source)) failed.push_back(source);
        }
        source->internal_mark_for_destroy();
        source->destroy();
        remove_marker->mark(object);
        // Keeps a reference to the source, so that it outlives its removal from the collection.
        destroyed.push_back(source);
        return true;
      },
      progress);
  // Handlers get one signal for each source, then one for the batch, and can still find the
  // sources in the collection during both.
  for (const auto& source : destroyed) notify_item_destroyed(source);
  notify_items_destroyed(destroyed);
  remove_marked(*remove_marker);
  if (not_removed) not_removed->insert(not_removed->end(), failed.begin(), failed.end());
  return static_cast<int>(failed.size());
}

DataSourceList SourceCollection::unlink_marked(Marker& marker, const ProgressMonitor& progress) {
  DataSourceList unlinked;
  act_on_marked(
      marker,
      [&](const std::shared_ptr<DataObject>& object) {
        auto source = as_source(object);
        source->notify_unlinking(*this);
        unlinked.push_back(source);
        return true;
      },
      progress);
  // Nothing was visited, so no signal is sent and no removal is started.
  if (unlinked.empty()) return unlinked;
  // Containers record their backlinks on the sources now, while they are still members.
  notify_items_unlinking(unlinked);
  // Marks only the sources the walk reached, which may be fewer than the caller marked if it
  // stopped early.
  auto remove = mark_many(as_objects(unlinked));
  remove_marked(*remove);
  return unlinked;
}

// The source hears of the relinking before it is a member, and of its completion only after the
// collection's own signal has gone out.
void SourceCollection::relink(const std::shared_ptr<DataSource>& source) {
  CORE_RETURN_IF_FAIL(source != nullptr);
  source->notify_relinking(*this);
  add(source);
  notify_items_relinked(DataSourceList{source});
  source->notify_relinked();
}

// Same order as relink, but with one bulk addition and one signal for the whole list.
void SourceCollection::relink_many(const DataSourceList& sources) {
  if (sources.empty()) return;
  for (const auto& source : sources) source->notify_relinking(*this);
  add_many(as_objects(sources));
  notify_items_relinked(sources);
  for (const auto& source : sources) source->notify_relinked();
}

// The source must already be owned by a shared pointer, since the index stores a shared reference
// to it.
void SourceCollection::internal_backlink_set(DataSource& source, const SourceBacklink& backlink) {
  if (!backlinks_) backlinks_.emplace();
  (*backlinks_)[backlink].add(std::static_pointer_cast<DataSource>(source.shared_from_this()));
}

// The pair must have been recorded earlier; an unknown backlink or source fails the assertion.
void SourceCollection::internal_backlink_removed(DataSource& source, const SourceBacklink& backlink) {
  CORE_ASSERT(backlinks_.has_value());
  auto it = backlinks_->find(backlink);
  bool removed = it != backlinks_->end() &&
                 it->second.remove(std::static_pointer_cast<DataSource>(source.shared_from_this()));
  CORE_ASSERT(removed);
  // has_backlink looks only at keys, so an empty set left here would still count as a link. With
  // two sources under one backlink, the first removal keeps the entry and the second erases it.
  if (it->second.empty()) backlinks_->erase(it);
}

bool SourceCollection::has_backlink(const SourceBacklink& backlink) const {
  return backlinks_ && backlinks_->count(backlink) > 0;
}

// Works on a copy of the set, because a source dropping its backlink may change or erase the index
// entry during the loop. Once an index exists the signal is sent even if no source had the
// backlink, then with an empty list.
void SourceCollection::remove_backlink(const SourceBacklink& backlink) {
  if (!backlinks_) return;
  DataSourceList sources;
  auto it = backlinks_->find(backlink);
  if (it != backlinks_->end()) sources = it->second.to_vector();
  for (const auto& source : sources) source->remove_backlink(backlink);
  notify_backlink_removed(backlink, sources);
}

void SourceCollection::notify_items_unlinking(const DataSourceList& sources) {
  items_unlinking_.emit(sources);
}

void SourceCollection::notify_items_relinked(const DataSourceList& sources) { items_relinked_.emit(sources); }

void SourceCollection::notify_item_destroyed(const std::shared_ptr<DataSource>& source) {
  item_destroyed_.emit(source);
}

void SourceCollection::notify_items_destroyed(const DataSourceList& sources) {
  items_destroyed_.emit(sources);
}

void SourceCollection::notify_unlinked_destroyed(const std::shared_ptr<DataSource>& source) {
  // The backlinks it recorded while it was unlinked from here die with it: a container it named must
  // not count it as a link any more.
  if (backlinks_) {
    // The index is keyed by backlink, not by source, so every entry has to be searched. Erasing
    // yields the next iterator, which keeps the loop valid.
    for (auto it = backlinks_->begin(); it != backlinks_->end();) {
      it->second.remove(source);
      it = it->second.empty() ? backlinks_->erase(it) : std::next(it);
    }
  }
  unlinked_destroyed_.emit(source);
}

void SourceCollection::notify_backlink_removed(const SourceBacklink& backlink,
                                               const DataSourceList& sources) {
  backlink_removed_.emit(backlink, sources);
}
