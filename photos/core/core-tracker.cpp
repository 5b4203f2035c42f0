/*
 * Turns the signals of a collection into calls on an accumulator, and announces an update once per
 * signal if any call reported a change. The view tracker puts a multiplexer in the accumulator's
 * place, which passes each object to up to three accumulators, and it also listens for views being
 * shown, hidden, selected and unselected. The multiplexer remembers which views it counted as
 * selected, so overlapping signals do not count one twice. Nothing is counted until start is
 * called.
 */
#include "photos/core/core-tracker.h"

#include "photos/core/detail/check.h"
#include "photos/core/view-collection.h"

namespace Core {

Tracker::Tracker(std::shared_ptr<DataCollection> collection, std::optional<DataObjectList> initial)
    : collection_(std::move(collection)), initial_(std::move(initial)) {
  // Tests the member because the parameter has already been moved from.
  CORE_ASSERT(collection_ != nullptr);
}

Tracker::~Tracker() = default;

void Tracker::start(std::shared_ptr<TrackerAccumulator> acc) {
  CORE_RETURN_IF_FAIL(acc != nullptr);
  CORE_ASSERT(acc_ == nullptr);
  // Set before connecting, since the handlers dereference it without a check.
  acc_ = std::move(acc);
  connections_ += collection_->signal_items_added().connect(
      [this](const DataObjectList& added) { feed(*acc_, added, true); });
  connections_ += collection_->signal_items_removed().connect(
      [this](const DataObjectList& removed) { feed(*acc_, removed, false); });
  connections_ += collection_->signal_items_altered().connect(sigc::mem_fun(*this, &Tracker::on_altered));
  // Tests whether a list was given, not whether it has objects: an empty list counts nothing,
  // while no list counts the current members.
  if (initial_)
    feed(*acc_, *initial_, true);
  else
    feed(*acc_, DataObjectList(collection_->get_all()), true);
  initial_.reset();
}

void Tracker::feed(TrackerAccumulator& acc, const DataObjectList& objects, bool include) {
  bool updated = false;
  // The |= does not short-circuit, so every object reaches the accumulator even after one has
  // reported a change.
  for (const auto& object : objects) updated |= include ? acc.include(*object) : acc.uninclude(*object);
  if (updated) notify_updated();
}

void Tracker::on_altered(const AlterationMap& items) {
  bool updated = false;
  for (const auto& [object, alteration] : items) updated |= acc_->altered(*object, *alteration);
  if (updated) notify_updated();
}

namespace {
// The cast is unchecked, so the multiplexer may only be fed objects that are views.
DataView& view_of(DataObject& object) { return static_cast<DataView&>(object); }
}  // namespace

bool ViewTrackerMux::include_selected(DataObject& object) {
  // insert reports false in second for a view already counted, which stops a repeat before it
  // reaches the accumulator.
  if (!selected || !counted_selected_.insert(&object).second) return false;
  return selected->include(object);
}

bool ViewTrackerMux::uninclude_selected(DataObject& object) {
  if (!selected || counted_selected_.erase(&object) == 0) return false;
  return selected->uninclude(object);
}

// A hidden view counts only under all, even with its selected flag set; on_shown adds the rest
// later.
bool ViewTrackerMux::include(DataObject& object) {
  DataView& view = view_of(object);
  bool changed = false;
  if (all) changed |= all->include(object);
  if (visible && view.is_visible()) changed |= visible->include(object);
  if (view.is_visible() && view.is_selected()) changed |= include_selected(object);
  return changed;
}

bool ViewTrackerMux::uninclude(DataObject& object) {
  DataView& view = view_of(object);
  bool changed = false;
  if (all) changed |= all->uninclude(object);
  if (visible && view.is_visible()) changed |= visible->uninclude(object);
  // Asks the counted set and not the view's flags, which may have changed since it was counted.
  changed |= uninclude_selected(object);
  return changed;
}

bool ViewTrackerMux::altered(DataObject& object, const Alteration& alteration) {
  DataView& view = view_of(object);
  bool changed = false;
  if (all) changed |= all->altered(object, alteration);
  if (visible && view.is_visible()) changed |= visible->altered(object, alteration);
  if (selected && counted_selected_.count(&object)) changed |= selected->altered(object, alteration);
  return changed;
}

// The null test keeps the call from running on a null collection before the base constructor's
// assertion can report it.
ViewTracker::ViewTracker(const std::shared_ptr<ViewCollection>& collection)
    : Tracker(collection,
              collection ? std::optional<DataObjectList>(collection->get_all_unfiltered()) : std::nullopt) {}

ViewTracker::~ViewTracker() { view_connections_.clear(); }

// The all accumulator is left alone, as it counts hidden views too and showing one does not change
// its total.
void ViewTracker::on_shown(const DataViewList& views) {
  bool changed = false;
  for (const auto& view : views) {
    if (mux_->visible) changed |= mux_->visible->include(*view);
    // A view that kept its flag while hidden is selected again as it shows.
    if (view->is_selected()) changed |= mux_->include_selected(*view);
  }
  if (changed) notify_updated();
}

void ViewTracker::on_hidden(const DataViewList& views) {
  bool changed = false;
  for (const auto& view : views) {
    if (mux_->visible) changed |= mux_->visible->uninclude(*view);
    changed |= mux_->uninclude_selected(*view);
  }
  if (changed) notify_updated();
}

// A hidden view that gets selected is skipped here and counted by on_shown if it still has the
// flag. Unselecting needs no visibility test, because a view that was never counted is ignored.
void ViewTracker::on_selected(const DataViewList& views, bool selected) {
  bool changed = false;
  for (const auto& view : views) {
    if (selected && view->is_visible())
      changed |= mux_->include_selected(*view);
    else if (!selected)
      changed |= mux_->uninclude_selected(*view);
  }
  if (changed) notify_updated();
}

void ViewTracker::start(std::shared_ptr<TrackerAccumulator> all, std::shared_ptr<TrackerAccumulator> visible,
                        std::shared_ptr<TrackerAccumulator> selected) {
  CORE_ASSERT(mux_ == nullptr);
  mux_ = std::make_shared<ViewTrackerMux>(std::move(all), std::move(visible), std::move(selected));
  auto* views = dynamic_cast<ViewCollection*>(get_collection().get());
  CORE_ASSERT(views != nullptr);
  view_connections_ += views->signal_items_shown().connect(sigc::mem_fun(*this, &ViewTracker::on_shown));
  view_connections_ += views->signal_items_hidden().connect(sigc::mem_fun(*this, &ViewTracker::on_hidden));
  view_connections_ += views->signal_items_selected().connect(
      [this](const DataViewList& selected) { on_selected(selected, true); });
  view_connections_ += views->signal_items_unselected().connect(
      [this](const DataViewList& unselected) { on_selected(unselected, false); });
  // Runs last because it feeds the initial views through the multiplexer, hidden ones included.
  Tracker::start(mux_);
}

}  // namespace Core
