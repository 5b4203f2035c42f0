/*
 * Holds sources that have been unlinked from a collection, until they are destroyed or go back to
 * it. Sources enter through add_many or unlink_and_hold. Each alteration of a held source is put
 * to the keep check, and one that fails it is relinked at once, or queued in relinks_ while the
 * collection's notifications are frozen and relinked at the thaw. Changes to the contents pass
 * through notify_contents_altered, which updates the sources before it emits the signal.
 */
#include "photos/core/source-holding-tank.h"

#include "common/printf.h"
#include "photos/core/detail/check.h"
#include "photos/core/source-collection.h"

namespace {
DataObjectList as_objects(const DataSourceList& sources) {
  return DataObjectList(sources.begin(), sources.end());
}
}  // namespace

std::shared_ptr<SourceHoldingTank> SourceHoldingTank::create(SourceCollection& sources,
                                                             KeepCheck check_to_keep) {
  return std::shared_ptr<SourceHoldingTank>(new SourceHoldingTank(sources, std::move(check_to_keep)));
}

// The collection is kept by reference and must outlive the tank. Its destroyed signal takes dead
// sources out, and its thawed signal empties the relink queue.
SourceHoldingTank::SourceHoldingTank(SourceCollection& sources, KeepCheck check_to_keep)
    : sources_(sources), check_to_keep_(std::move(check_to_keep)) {
  connections_ +=
      sources_.signal_item_destroyed().connect(sigc::mem_fun(*this, &SourceHoldingTank::on_source_destroyed));
  connections_ +=
      sources_.signal_thawed().connect(sigc::mem_fun(*this, &SourceHoldingTank::on_source_collection_thawed));
}

SourceHoldingTank::~SourceHoldingTank() = default;

DataSourceList SourceHoldingTank::get_all() const {
  DataSourceList list;
  list.reserve(static_cast<size_t>(tank_.get_count()));
  for (const auto& object : tank_.get_all()) list.push_back(std::static_pointer_cast<DataSource>(object));
  return list;
}

// Sources in the middle of unlink_and_hold count as held, although tank_ does not have them yet.
bool SourceHoldingTank::contains(const DataSource& source) const {
  if (tank_.contains(source)) return true;
  return unlinking_.contains(
      std::static_pointer_cast<DataSource>(const_cast<DataSource&>(source).shared_from_this()));
}

void SourceHoldingTank::add_many(const DataSourceList& sources) {
  if (sources.empty()) return;
  // Ordinals continue over all additions: if the counter is at 5, three sources get 5, 6 and 7,
  // and the next batch starts at 8.
  for (const auto& source : sources) source->internal_set_ordinal(ordinal_++);
  bool added = tank_.add_many(as_objects(sources));
  CORE_ASSERT(added);
  notify_contents_altered(&sources, nullptr);
}

// The sources must still be members of the collection, since they are marked there first.
void SourceHoldingTank::unlink_and_hold(const DataSourceList& sources) {
  if (sources.empty()) return;
  // Covers the gap between leaving the collection and entering tank_: handlers run by the
  // unlinking can already ask contains and get true.
  for (const auto& source : sources) unlinking_.add(source);
  auto marker = sources_.mark_many(as_objects(sources));
  sources_.unlink_marked(*marker);
  for (const auto& source : sources) source->internal_set_ordinal(ordinal_++);
  bool added = tank_.add_many(as_objects(sources));
  CORE_ASSERT(added);
  // By now tank_ answers for them, so contains stays true without a break.
  for (const auto& source : sources) unlinking_.remove(source);
  notify_contents_altered(&sources, nullptr);
}

// All the sources are taken out and announced before the first is destroyed, so listeners never
// see a half-destroyed batch in the tank. A failed deletion is recorded only when a list was
// given.
void SourceHoldingTank::destroy_orphans(const DataSourceList& sources, bool delete_backing,
                                        const ProgressMonitor& progress, DataSourceList* not_removed) {
  if (sources.empty()) return;
  bool removed = tank_.remove_many(as_objects(sources));
  CORE_ASSERT(removed);
  notify_contents_altered(nullptr, &sources);
  uint64_t count = sources.size();
  for (size_t i = 0; i < sources.size(); ++i) {
    if (!sources[i]->destroy_orphan(delete_backing) && not_removed) not_removed->push_back(sources[i]);
    // The monitor's answer is not used: the loop runs through all sources even if it returns
    // false.
    if (progress) progress(i + 1, count, true);
  }
}

// Asks each held source in turn, so the cost grows with the size of the tank.
bool SourceHoldingTank::has_backlink(const SourceBacklink& backlink) const {
  for (const auto& object : tank_.get_all())
    if (std::static_pointer_cast<DataSource>(object)->has_backlink(backlink)) return true;
  return false;
}

void SourceHoldingTank::remove_backlink(const SourceBacklink& backlink) {
  // Loops over a separate list with its own references, so a source may leave the tank as a result
  // of losing its backlink.
  for (const auto& source : get_all()) source->remove_backlink(backlink);
}

// Decides whether an altered source still belongs here; alterations of sources not in tank_ are
// only logged.
void SourceHoldingTank::internal_notify_altered(const std::shared_ptr<DataSource>& source,
                                                const Alteration::Ptr& alteration) {
  CORE_RETURN_IF_FAIL(source != nullptr && alteration != nullptr);
  if (!tank_.contains(*source)) {
    HLOG_DEBUG("SourceHoldingTank.internal_notify_altered called for %s not stored in %s",
               source->to_string().c_str(), to_string().c_str());
    return;
  }
  // Without a check, any alteration lets the source go.
  if (check_to_keep_ && check_to_keep_(*source, *alteration)) return;
  bool removed = tank_.remove(*source);
  CORE_ASSERT(removed);
  // A frozen collection takes its sources back at the thaw, together with every other one let go.
  if (sources_.are_notifications_frozen()) {
    // The source has left tank_ but is not announced as removed until the thaw, when
    // on_source_collection_thawed reports the whole queue together.
    relinks_.add(source);
    return;
  }
  DataSourceList one{source};
  // The source is told that no tank holds it before the collection takes it back.
  notify_contents_altered(nullptr, &one);
  sources_.relink(source);
}

void SourceHoldingTank::on_source_collection_thawed() {
  if (relinks_.empty()) return;
  DataSourceList taken = relinks_.to_vector();
  // Emptied before any handler runs, so sources queued during the relinking are kept for a later
  // thaw and not lost or relinked twice.
  relinks_.clear();
  notify_contents_altered(nullptr, &taken);
  sources_.relink_many(taken);
}

// The collection reports every source it destroys, so those not held here are passed over.
void SourceHoldingTank::on_source_destroyed(const std::shared_ptr<DataSource>& source) {
  if (!tank_.contains(*source)) return;
  bool removed = tank_.remove(*source);
  CORE_ASSERT(removed);
  DataSourceList one{source};
  notify_contents_altered(nullptr, &one);
}

std::string SourceHoldingTank::to_string() const {
  return Halcyra::format("SourceHoldingTank @ 0x%p", static_cast<const void*>(this));
}

// Either list may be null, meaning no change of that kind. The sources learn their new tank, or
// null, first, so signal handlers find them up to date.
void SourceHoldingTank::notify_contents_altered(const DataSourceList* added, const DataSourceList* removed) {
  if (added)
    for (const auto& source : *added) source->notify_held_in_tank(this);
  if (removed)
    for (const auto& source : *removed) source->notify_held_in_tank(nullptr);
  contents_altered_.emit(added, removed);
}
