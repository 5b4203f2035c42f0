/*
 * Keeps an ordered set of views together with side records: a map from source to view, the
 * selected views and, while some member is hidden, the visible ones. Views enter and leave through
 * the base collection, whose added and removed hooks are overridden here to update these records
 * before passing the news on. Additions, alterations and filter changes end in
 * filter_altered_items, which shows or hides views as the filters demand. While visible_ is null
 * all members count as visible, and the reading methods fall back to the whole dataset. View and
 * geometry changes made during a freeze are queued until the thaw.
 */
#include "photos/core/view-collection.h"

#include <unordered_set>

#include "photos/core/detail/check.h"
#include "photos/core/detail/cast.h"

ViewCollection::ViewCollection(std::string name) : DataCollection(std::move(name)) {}

std::shared_ptr<ViewCollection> ViewCollection::create(std::string name) {
  return std::make_shared<ViewCollection>(std::move(name));
}

ViewCollection::~ViewCollection() = default;

bool ViewCollection::valid_type(const DataObject& object) const {
  return PhotosCoreDetail::cast<const DataView>(&object) != nullptr;
}

// The base call comes last because it moves from the arguments that the other two sets copy. All
// three must sort alike, or positions in visible_ would not follow the collection's order.
void ViewCollection::set_comparator(Comparator comparator, ComparatorPredicate predicate) {
  selected_.set_comparator(comparator, predicate);
  if (visible_) visible_->set_comparator(comparator, predicate);
  DataCollection::set_comparator(std::move(comparator), std::move(predicate));
}

void ViewCollection::reset_comparator() {
  selected_.reset_comparator();
  if (visible_) visible_->reset_comparator();
  DataCollection::reset_comparator();
}

const DataObjectList& ViewCollection::get_all() const {
  return visible_ ? visible_->get_all() : DataCollection::get_all();
}

int ViewCollection::get_count() const {
  return visible_ ? visible_->get_count() : DataCollection::get_count();
}

std::shared_ptr<DataObject> ViewCollection::get_at(int index) const {
  if (!visible_) return DataCollection::get_at(index);
  CORE_RETURN_VAL_IF_FAIL(index >= 0 && index < visible_->get_count(), nullptr);
  return visible_->get_at(index);
}

int ViewCollection::index_of(const DataObject& object) const {
  return visible_ ? visible_->index_of(object) : DataCollection::index_of(object);
}

// A hidden member is not contained here, though internal_contains still finds it.
bool ViewCollection::contains(const DataObject& object) const {
  if (!internal_contains(object)) return false;
  return !visible_ || visible_->contains(object);
}

bool ViewCollection::add(const std::shared_ptr<DataObject>& object) {
  CORE_RETURN_VAL_IF_FAIL(object != nullptr, false);
  auto view = std::dynamic_pointer_cast<DataView>(object);
  CORE_RETURN_VAL_IF_FAIL(view != nullptr, false);
  view->internal_set_visible(true);
  if (!DataCollection::add(object)) return false;
  // Runs once the view is a member, because hiding it may copy the whole dataset into visible_ and
  // then take the view out of that copy.
  filter_altered_items({view});
  return true;
}

// One object that is not a view refuses the whole batch with an empty list, before any is added.
DataObjectList ViewCollection::add_many(const DataObjectList& objects, const ProgressMonitor& progress) {
  for (const auto& object : objects) {
    auto* view = PhotosCoreDetail::cast<DataView>(object.get());
    CORE_RETURN_VAL_IF_FAIL(view != nullptr, DataObjectList());
    // A member that is already here keeps its state.
    if (!internal_contains(*view)) view->internal_set_visible(true);
  }
  DataObjectList added = DataCollection::add_many(objects, progress);
  DataViewList views;
  views.reserve(added.size());
  for (const auto& object : added) views.push_back(as_view(object));
  filter_altered_items(views);
  return added;
}

// Does nothing but warn while a monitor or mirror feeds the collection; callers halt those first,
// as mirror does.
void ViewCollection::clear() {
  if (is_monitoring() || is_mirroring()) {
    HLOG_WARNING("Cannot clear %s: monitoring or mirroring in effect", to_string().c_str());
    return;
  }
  DataCollection::clear();
}

void ViewCollection::close() {
  halt_all_monitoring();
  halt_mirroring();
  filters_.clear();
  DataCollection::close();
}

DataViewList ViewCollection::get_all_views() const {
  DataViewList views;
  for (const auto& object : get_all()) views.push_back(as_view(object));
  return views;
}

// Finds hidden views too. The map holds bare pointers, so the view itself supplies the shared
// owner, and notify_items_removed has to erase the entry when the view leaves.
std::shared_ptr<DataView> ViewCollection::get_view_for_source(const DataSource& source) const {
  auto it = source_map_.find(&source);
  if (it == source_map_.end()) return nullptr;
  return std::static_pointer_cast<DataView>(it->second->shared_from_this());
}

std::shared_ptr<DataView> ViewCollection::get_view_for_source_filtered(const DataSource& source) const {
  auto view = get_view_for_source(source);
  return view && passes_filters(*view) ? view : nullptr;
}

// Walks all members, hidden ones included, in collection order. Where two views share a source the
// map names one of them, and only that one contributes, so the source is listed once.
DataSourceList ViewCollection::get_sources() const {
  DataSourceList sources;
  sources.reserve(source_map_.size());
  for (const auto& object : get_all_unfiltered()) {
    const auto& source = static_cast<DataView&>(*object).get_source();
    auto it = source_map_.find(source.get());
    if (it != source_map_.end() && it->second == object.get()) sources.push_back(source);
  }
  return sources;
}

int ViewCollection::index_of_source(const DataSource& source) const {
  auto view = get_view_for_source(source);
  return view ? index_of(*view) : -1;
}

std::shared_ptr<DataView> ViewCollection::get_first() const {
  return get_count() > 0 ? as_view(get_at(0)) : nullptr;
}

// Falls back to the first view when none is unrejected, so null means there is no visible view at
// all.
std::shared_ptr<DataView> ViewCollection::get_first_unrejected() const {
  if (get_count() < 1) return nullptr;
  for (const auto& object : get_all()) {
    auto view = as_view(object);
    if (view->get_source()->is_unrejected_media()) return view;
  }
  return get_first();
}

std::shared_ptr<DataView> ViewCollection::get_last() const {
  int count = get_count();
  return count > 0 ? as_view(get_at(count - 1)) : nullptr;
}

// Wraps round: with 3 views, index 2 leads to 0, and a single view is its own next. A view without
// an index here, such as a hidden one, gives null.
std::shared_ptr<DataView> ViewCollection::get_next(const DataView& view) const {
  int count = get_count();
  if (count == 0) return nullptr;
  int index = index_of(view);
  if (index < 0) return nullptr;
  return as_view(get_at(index + 1 < count ? index + 1 : 0));
}

// Wraps the other way: with 3 views, index 0 leads to 2.
std::shared_ptr<DataView> ViewCollection::get_previous(const DataView& view) const {
  int count = get_count();
  if (count == 0) return nullptr;
  int index = index_of(view);
  if (index < 0) return nullptr;
  return as_view(get_at(index > 0 ? index - 1 : count - 1));
}

// Both outputs are null unless a neighbour is found. False means home has no view; true can still
// come with null outputs, as when home is the only view or no other matches the type.
bool ViewCollection::get_immediate_neighbors(const DataSource& home, std::shared_ptr<DataSource>& next,
                                             std::shared_ptr<DataSource>& previous,
                                             const std::optional<std::string>& type_name) const {
  next.reset();
  previous.reset();
  auto home_view = get_view_for_source(home);
  if (!home_view) return false;
  auto walk = [&](auto step) -> std::shared_ptr<DataSource> {
    // Coming back round to home ends the walk; without that test a type that no view matches would
    // loop for ever.
    for (auto view = step(*home_view); view && view != home_view; view = step(*view)) {
      if (!type_name || view->get_source()->get_typename() == *type_name) return view->get_source();
    }
    return nullptr;
  };
  next = walk([this](const DataView& v) { return get_next(v); });
  previous = walk([this](const DataView& v) { return get_previous(v); });
  return true;
}

// Collects up to two sources each way. With sources A to E and home C, next gives D, then E, and
// previous gives B, then A. In short collections the walks meet: with only A and B and home A, B
// comes up both ways and is kept once, and A, reached from B, is left out at the end.
DataSourceList ViewCollection::get_extended_neighbors(const DataSource& home,
                                                      const std::optional<std::string>& type_name) const {
  PhotosCoreDetail::OrderedSet<std::shared_ptr<DataSource>> set;
  std::shared_ptr<DataSource> next, previous, further, unused;
  if (!get_immediate_neighbors(home, next, previous, type_name)) return {};
  if (next) {
    set.add(next);
    if (get_immediate_neighbors(*next, further, unused, type_name) && further) set.add(further);
  }
  if (previous) {
    set.add(previous);
    if (get_immediate_neighbors(*previous, unused, further, type_name) && further) set.add(further);
  }
  DataSourceList out;
  for (const auto& source : set)
    if (source.get() != &home) out.push_back(source);
  return out;
}

// Membership bookkeeping.

void ViewCollection::notify_items_added(const DataObjectList& added) {
  // Records are filled before any signal goes out, so a listener finds the new views already in
  // source_map_, visible_ and selected_.
  DataViewList newly_selected;
  DataViewList newly_visible;
  for (const auto& object : added) {
    auto view = as_view(object);
    // A later view of the same source takes over the entry.
    source_map_[view->get_source().get()] = view.get();
    if (view->is_selected() && view->is_visible()) newly_selected.push_back(view);
    if (view->is_visible() && visible_) newly_visible.push_back(view);
  }
  add_to_visible(newly_visible);
  if (!newly_selected.empty()) {
    add_selected(newly_selected);
    notify_items_selected_unselected(&newly_selected, nullptr);
  }
  DataCollection::notify_items_added(added);
}

void ViewCollection::notify_items_removed(const DataObjectList& removed) {
  DataViewList unselected;
  for (const auto& object : removed) {
    auto view = as_view(object);
    auto it = source_map_.find(view->get_source().get());
    if (it == source_map_.end()) continue;
    // Another view may have taken over the entry since, and its entry must survive this removal.
    if (it->second == view.get()) source_map_.erase(it);
    if (view->is_selected() && view->is_visible()) unselected.push_back(view);
    if (view->is_visible() && visible_) visible_->remove(*view);
  }
  if (visible_ && visible_->get_count() == DataCollection::get_count()) visible_.reset();
  // Removed views leave selected_ with the group signal only; items_unselected_ is not emitted for
  // them.
  if (!unselected.empty()) {
    remove_selected(unselected);
    notify_selection_group_altered();
  }
  DataCollection::notify_items_removed(removed);
}

// Filters run after the base has handled the change; items_altered_after_ comes last, when
// visibility is settled.
void ViewCollection::notify_items_altered(const AlterationMap& items) {
  DataCollection::notify_items_altered(items);
  DataViewList views;
  views.reserve(items.size());
  for (const auto& [object, alteration] : items) views.push_back(as_view(object));
  filter_altered_items(views);
  items_altered_after_.emit(items);
}

// Appearance and geometry.

void ViewCollection::internal_notify_view_altered(DataView& view) {
  auto shared = std::static_pointer_cast<DataView>(view.shared_from_this());
  // During a freeze the view is only queued in a set, so several changes to it end in one signal
  // at the thaw. Both forms, per view and per batch, are sent either way.
  if (are_notifications_frozen()) {
    if (!frozen_views_altered_) frozen_views_altered_ = std::make_unique<ViewSet>();
    frozen_views_altered_->add(shared);
    return;
  }
  notify_item_view_altered(view);
  notify_views_altered({shared});
}

void ViewCollection::internal_notify_geometry_altered(DataView& view) {
  auto shared = std::static_pointer_cast<DataView>(view.shared_from_this());
  if (are_notifications_frozen()) {
    if (!frozen_geometries_altered_) frozen_geometries_altered_ = std::make_unique<ViewSet>();
    frozen_geometries_altered_->add(shared);
    return;
  }
  notify_item_geometry_altered(view);
  notify_geometries_altered({shared});
}

void ViewCollection::notify_thawed() {
  if (frozen_views_altered_) {
    // Moved out before emitting, so views queued by a listener that freezes again go into a fresh
    // set, not the one being walked.
    std::unique_ptr<ViewSet> views = std::move(frozen_views_altered_);
    for (const auto& view : *views) notify_item_view_altered(*view);
    notify_views_altered(views->to_vector());
  }
  if (frozen_geometries_altered_) {
    std::unique_ptr<ViewSet> views = std::move(frozen_geometries_altered_);
    for (const auto& view : *views) notify_item_geometry_altered(*view);
    notify_geometries_altered(views->to_vector());
  }
  DataCollection::notify_thawed();
}

void ViewCollection::notify_item_view_altered(DataView& view) { item_view_altered_.emit(view); }
void ViewCollection::notify_views_altered(const DataViewList& views) { views_altered_.emit(views); }
void ViewCollection::notify_item_geometry_altered(DataView& view) { item_geometry_altered_.emit(view); }
void ViewCollection::notify_geometries_altered(const DataViewList& views) { geometries_altered_.emit(views); }
void ViewCollection::notify_items_shown(const DataViewList& views) { items_shown_.emit(views); }
void ViewCollection::notify_items_hidden(const DataViewList& views) { items_hidden_.emit(views); }
void ViewCollection::notify_items_visibility_changed(const DataViewList& views) {
  items_visibility_changed_.emit(views);
}
void ViewCollection::notify_view_filter_installed(ViewFilter& filter) { view_filter_installed_.emit(filter); }
void ViewCollection::notify_view_filter_removed(ViewFilter& filter) { view_filter_removed_.emit(filter); }
void ViewCollection::notify_selection_group_altered() { selection_group_altered_.emit(); }

// Selection.

void ViewCollection::add_selected(const DataViewList& views) {
  for (const auto& view : views) {
    // selected_ holds visible views only; callers leave hidden ones out.
    CORE_ASSERT(view->is_visible());
    selected_.add(view);
  }
}

void ViewCollection::remove_selected(const DataViewList& views) {
  for (const auto& view : views) selected_.remove(*view);
}

// Takes null or empty lists and stays silent when both are. items_state_changed_ names each view
// once: with B, C selected and A, B unselected it gets B, C, A.
void ViewCollection::notify_items_selected_unselected(const DataViewList* selected,
                                                      const DataViewList* unselected) {
  bool has_selected = selected && !selected->empty();
  bool has_unselected = unselected && !unselected->empty();
  if (has_selected) items_selected_.emit(*selected);
  if (has_unselected) items_unselected_.emit(*unselected);
  if (!has_selected && !has_unselected) return;
  DataViewList changed;
  if (has_selected && has_unselected) {
    std::unordered_set<DataView*> seen;
    for (const auto* list : {selected, unselected})
      for (const auto& view : *list)
        if (seen.insert(view.get()).second) changed.push_back(view);
  } else {
    changed = has_selected ? *selected : *unselected;
  }
  items_state_changed_.emit(changed);
  notify_selection_group_altered();
}

namespace {

// The views of one pass whose selection changed.
struct Pass {
  DataViewList selected;
  DataViewList unselected;
};

// A hidden view gets its selected flag but is not listed, as selected_ takes visible views only;
// show_items adds it once it appears.
bool select_one(const std::shared_ptr<DataObject>& object, DataViewList& list) {
  auto view = std::static_pointer_cast<DataView>(object);
  if (!view->is_selected()) {
    view->internal_set_selected(true);
    if (view->is_visible()) list.push_back(view);
  }
  return true;
}

bool unselect_one(const std::shared_ptr<DataObject>& object, DataViewList& list) {
  auto view = std::static_pointer_cast<DataView>(object);
  if (view->is_selected()) {
    view->internal_set_selected(false);
    list.push_back(view);
  }
  return true;
}

}  // namespace

void ViewCollection::select_marked(Marker& marker) {
  DataViewList list;
  act_on_marked(marker, [&list](const auto& object) { return select_one(object, list); });
  if (list.empty()) return;
  add_selected(list);
  notify_items_selected_unselected(&list, nullptr);
}

void ViewCollection::unselect_marked(Marker& marker) {
  DataViewList list;
  act_on_marked(marker, [&list](const auto& object) { return unselect_one(object, list); });
  if (list.empty()) return;
  remove_selected(list);
  notify_items_selected_unselected(nullptr, &list);
}

// Unselecting comes first, so a view marked in both ends up selected, and it stays in selected_
// because the removal is done before the second pass.
void ViewCollection::unselect_and_select_marked(Marker& unselect, Marker& select) {
  Pass pass;
  act_on_marked(unselect, [&pass](const auto& object) { return unselect_one(object, pass.unselected); });
  remove_selected(pass.unselected);
  act_on_marked(select, [&pass](const auto& object) { return select_one(object, pass.selected); });
  add_selected(pass.selected);
  notify_items_selected_unselected(&pass.selected, &pass.unselected);
}

void ViewCollection::toggle_marked(Marker& marker) {
  Pass pass;
  act_on_marked(marker, [&pass](const std::shared_ptr<DataObject>& object) {
    auto view = as_view(object);
    if (!view->internal_toggle())
      pass.unselected.push_back(view);
    else if (view->is_visible())
      pass.selected.push_back(view);
    return true;
  });
  add_selected(pass.selected);
  remove_selected(pass.unselected);
  notify_items_selected_unselected(&pass.selected, &pass.unselected);
}

void ViewCollection::select_all() {
  auto marker = start_marking();
  marker->mark_all();
  select_marked(*marker);
}

void ViewCollection::unselect_all() {
  if (selected_.get_count() == 0) return;
  auto marker = mark_many(selected_.get_all());
  unselect_marked(*marker);
}

// Leaves the exception as it is, without selecting it, and walks visible views only.
void ViewCollection::unselect_all_but(const DataView& exception) {
  auto marker = start_marking();
  for (const auto& object : get_all())
    if (object.get() != &exception) marker->mark(object);
  unselect_marked(*marker);
}

std::shared_ptr<DataView> ViewCollection::get_selected_at(int index) const {
  CORE_RETURN_VAL_IF_FAIL(index >= 0 && index < selected_.get_count(), nullptr);
  return as_view(selected_.get_at(index));
}

DataSourceList ViewCollection::get_selected_sources() const {
  DataSourceList sources;
  for (const auto& object : selected_.get_all()) sources.push_back(as_view(object)->get_source());
  return sources;
}

std::shared_ptr<DataSource> ViewCollection::get_selected_source_at(int index) const {
  auto view = get_selected_at(index);
  return view ? view->get_source() : nullptr;
}

// Filters.

void ViewCollection::install_view_filter(const std::shared_ptr<ViewFilter>& filter) {
  CORE_RETURN_IF_FAIL(filter != nullptr);
  // Installing a filter twice changes nothing and does not connect its refresh signal again.
  if (filters_.count(filter)) return;
  filters_.emplace(
      filter, filter->signal_refresh().connect(sigc::mem_fun(*this, &ViewCollection::on_filter_refresh)));
  refilter_all();
  notify_view_filter_installed(*filter);
}

void ViewCollection::remove_view_filter(const std::shared_ptr<ViewFilter>& filter) {
  CORE_RETURN_IF_FAIL(filter != nullptr);
  // Kept alive until its announcement is over.
  std::shared_ptr<ViewFilter> keep = filter;
  if (filters_.erase(filter) == 0) return;
  // Views that only this filter held back pass now and are shown again.
  refilter_all();
  notify_view_filter_removed(*keep);
}

void ViewCollection::on_filter_refresh() { refilter_all(); }

// Hidden members are included because a change can let them pass.
void ViewCollection::refilter_all() {
  DataViewList views;
  for (const auto& object : get_all_unfiltered()) views.push_back(as_view(object));
  filter_altered_items(views);
}

// A view must pass every filter; with none installed all pass.
bool ViewCollection::passes_filters(DataView& view) const {
  for (const auto& [filter, connection] : filters_)
    if (!filter->predicate(view)) return false;
  return true;
}

// Compares each verdict with the view's flag and acts on differences only, so an unchanged view
// causes no signal.
void ViewCollection::filter_altered_items(const DataViewList& views) {
  DataViewList to_show;
  DataViewList to_hide;
  for (const auto& view : views) {
    bool passes = passes_filters(*view);
    if (passes && !view->is_visible())
      to_show.push_back(view);
    else if (!passes && view->is_visible())
      to_hide.push_back(view);
  }
  // With 5 members and 1 hidden, showing that one brings visible_ from 4 to 5, equal to the full
  // count, so it is dropped. Hiding 2 others then makes a new copy of 5 and leaves 3.
  if (!to_show.empty()) show_items(to_show);
  if (!to_hide.empty()) hide_items(to_hide);
}

void ViewCollection::add_to_visible(const DataViewList& views) {
  // Null means nothing is hidden, so there is no separate set to add to.
  if (!visible_) return;
  for (const auto& view : views) visible_->add(view);
  if (visible_->get_count() == DataCollection::get_count()) visible_.reset();
}

void ViewCollection::show_items(const DataViewList& views) {
  DataViewList reselected;
  for (const auto& view : views) {
    view->internal_set_visible(true);
    // A view selected while hidden was kept out of selected_ and joins it now.
    if (view->is_selected()) reselected.push_back(view);
  }
  add_to_visible(views);
  add_selected(reselected);
  notify_items_shown(views);
  notify_items_visibility_changed(views);
}

// Hiding clears the selected flag, so a view does not come back selected by itself.
void ViewCollection::hide_items(const DataViewList& views) {
  DataViewList unselected;
  for (const auto& view : views) {
    if (view->is_selected()) {
      view->internal_set_selected(false);
      unselected.push_back(view);
    }
    view->internal_set_visible(false);
  }
  if (!visible_) {
    // Built on first need from the whole dataset, with the failing views still in it; they are
    // taken out below.
    visible_ = get_dataset_copy();
    if (get_comparator()) visible_->set_comparator(get_comparator(), get_comparator_predicate());
  }
  for (const auto& view : views) visible_->remove(*view);
  remove_selected(unselected);
  // Sent after both sets are updated, so a listener that reads them finds the hidden views gone.
  if (!unselected.empty()) notify_items_selected_unselected(nullptr, &unselected);
  notify_items_hidden(views);
  notify_items_visibility_changed(views);
}
