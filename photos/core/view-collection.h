#pragma once
// The ordered, observable list of views that one page, event, tag or dialog shows. Seen from outside
// it is filtered: counting, indexing, iterating and navigating see only the views that no installed
// filter hides, while lookups by source and the unfiltered accessors see every member. It keeps the
// selection (the selected views that are visible), turns per-view appearance and geometry reports
// into collection signals that can be held back while notifications are frozen, and gets its views
// by monitoring source collections, by mirroring another view collection, or by a one-time copy.
//
// Monitors, mirrored collections and filters only carry connections that name the collection; the
// collection ends them when it closes or goes away, so no signal reaches a released collection.
#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/connections.h"
#include "photos/core/data-collection.h"
#include "photos/core/data-view.h"
#include "photos/core/detail/ordered-set.h"
#include "photos/core/source-collection.h"
#include "photos/core/view-filter.h"
#include "photos/core/view-manager.h"

using DataViewList = std::vector<std::shared_ptr<DataView>>;

// The token of one monitored source collection, handed back by monitor_source_collection.
class ViewCollectionMonitor {
 public:
  virtual ~ViewCollectionMonitor() = default;
  ViewCollectionMonitor(const ViewCollectionMonitor&) = delete;
  ViewCollectionMonitor& operator=(const ViewCollectionMonitor&) = delete;

 protected:
  ViewCollectionMonitor() = default;
};

class ViewCollection : public DataCollection {
 public:
  using CopyView = std::function<std::shared_ptr<DataView>(const std::shared_ptr<DataSource>&)>;
  using ShouldCopy = std::function<bool(DataSource&)>;

  explicit ViewCollection(std::string name);
  static std::shared_ptr<ViewCollection> create(std::string name);
  ~ViewCollection() override;

  bool valid_type(const DataObject& object) const override;
  void set_comparator(Comparator comparator, ComparatorPredicate predicate) override;
  void reset_comparator() override;

  // The filtered collection: visible views only.
  const DataObjectList& get_all() const override;
  int get_count() const override;
  std::shared_ptr<DataObject> get_at(int index) const override;
  int index_of(const DataObject& object) const override;
  bool contains(const DataObject& object) const override;
  // Views join visible; the filters run over them after the base added them.
  bool add(const std::shared_ptr<DataObject>& object) override;
  DataObjectList add_many(const DataObjectList& objects, const ProgressMonitor& progress = nullptr) override;
  // Refused (with a warning) while monitoring or mirroring.
  void clear() override;
  void close() override;

  const DataObjectList& get_all_unfiltered() const { return DataCollection::get_all(); }
  int get_unfiltered_count() const { return DataCollection::get_count(); }
  bool are_items_filtered_out() const { return get_unfiltered_count() != get_count(); }
  DataViewList get_all_views() const;

  // Lookup by source, hidden views included unless filtered.
  std::shared_ptr<DataView> get_view_for_source(const DataSource& source) const;
  bool has_view_for_source(const DataSource& source) const { return source_map_.count(&source) > 0; }
  // Only when every installed filter accepts the view now.
  std::shared_ptr<DataView> get_view_for_source_filtered(const DataSource& source) const;
  bool has_view_for_source_with_filtered(const DataSource& source) const {
    return get_view_for_source_filtered(source) != nullptr;
  }
  // The sources of all member views, in collection order.
  DataSourceList get_sources() const;
  template <class T>
  bool has_source_of_type() const;
  template <class T>
  int get_sources_of_type_count() const;
  // Visible order; none when there is none.
  template <class T>
  std::optional<std::vector<std::shared_ptr<T>>> get_sources_of_type() const;
  // Among the visible views; -1 when the source has no view or it is hidden.
  int index_of_source(const DataSource& source) const;

  // Navigation over the visible views, wrapping around.
  virtual std::shared_ptr<DataView> get_first() const;
  // The first visible view of a media item not rated rejected, else the first view.
  virtual std::shared_ptr<DataView> get_first_unrejected() const;
  virtual std::shared_ptr<DataView> get_last() const;
  virtual std::shared_ptr<DataView> get_next(const DataView& view) const;
  virtual std::shared_ptr<DataView> get_previous(const DataView& view) const;
  // False when home has no view. `type_name` limits the neighbours to sources of that type name.
  bool get_immediate_neighbors(const DataSource& home, std::shared_ptr<DataSource>& next,
                               std::shared_ptr<DataSource>& previous,
                               const std::optional<std::string>& type_name = std::nullopt) const;
  // Up to two sources on each side of home, never home itself.
  DataSourceList get_extended_neighbors(const DataSource& home,
                                        const std::optional<std::string>& type_name = std::nullopt) const;

  // Selection: each takes a marker of this collection, which may hold hidden views.
  void select_marked(Marker& marker);
  void unselect_marked(Marker& marker);
  void toggle_marked(Marker& marker);
  void unselect_and_select_marked(Marker& unselect, Marker& select);
  void select_all();
  void unselect_all();
  void unselect_all_but(const DataView& exception);
  int get_selected_count() const { return selected_.get_count(); }
  const DataObjectList& get_selected() const { return selected_.get_all(); }
  std::shared_ptr<DataView> get_selected_at(int index) const;
  DataSourceList get_selected_sources() const;
  std::shared_ptr<DataSource> get_selected_source_at(int index) const;
  template <class T>
  std::optional<std::vector<std::shared_ptr<T>>> get_selected_sources_of_type() const;

  // Filters.
  void install_view_filter(const std::shared_ptr<ViewFilter>& filter);
  void remove_view_filter(const std::shared_ptr<ViewFilter>& filter);
  bool is_view_filter_installed(const std::shared_ptr<ViewFilter>& filter) const {
    return filters_.count(filter) > 0;
  }

  // Monitoring: one view per admitted source of the source collection, kept in step. `prereq` limits
  // the alterations this monitor considers; initial sources, when given, all get a view.
  std::shared_ptr<ViewCollectionMonitor> monitor_source_collection(
      const std::shared_ptr<SourceCollection>& sources, const std::shared_ptr<ViewManager>& manager,
      const Alteration::Ptr& prereq, const std::optional<DataObjectList>& initial = std::nullopt,
      const ProgressMonitor& progress = nullptr);
  // The monitor must be one of this collection's; the views stay.
  void halt_monitoring(const std::shared_ptr<ViewCollectionMonitor>& monitor);
  void halt_all_monitoring();
  bool is_monitoring() const { return !monitors_.empty(); }
  // Replaces the contents with a view per visible view of `to_mirror` and follows its additions and
  // removals.
  void mirror(const std::shared_ptr<ViewCollection>& to_mirror, CopyView copy_view,
              ShouldCopy should_copy = nullptr);
  void halt_mirroring();
  bool is_mirroring() const { return mirroring_ != nullptr; }
  // One view per visible view of `to_copy` that `should_copy` accepts; nothing is followed.
  void copy_into(const ViewCollection& to_copy, const CopyView& copy_view, const ShouldCopy& should_copy);

  // Called by a member view.
  virtual void internal_notify_view_altered(DataView& view);
  virtual void internal_notify_geometry_altered(DataView& view);

  sigc::signal<void(const DataViewList&)>& signal_items_selected() { return items_selected_; }
  sigc::signal<void(const DataViewList&)>& signal_items_unselected() { return items_unselected_; }
  sigc::signal<void(const DataViewList&)>& signal_items_state_changed() { return items_state_changed_; }
  sigc::signal<void()>& signal_selection_group_altered() { return selection_group_altered_; }
  sigc::signal<void(const DataViewList&)>& signal_items_shown() { return items_shown_; }
  sigc::signal<void(const DataViewList&)>& signal_items_hidden() { return items_hidden_; }
  sigc::signal<void(const DataViewList&)>& signal_items_visibility_changed() {
    return items_visibility_changed_;
  }
  sigc::signal<void(DataView&)>& signal_item_view_altered() { return item_view_altered_; }
  sigc::signal<void(DataView&)>& signal_item_geometry_altered() { return item_geometry_altered_; }
  sigc::signal<void(const DataViewList&)>& signal_views_altered() { return views_altered_; }
  sigc::signal<void(const DataViewList&)>& signal_geometries_altered() { return geometries_altered_; }
  sigc::signal<void(ViewFilter&)>& signal_view_filter_installed() { return view_filter_installed_; }
  sigc::signal<void(ViewFilter&)>& signal_view_filter_removed() { return view_filter_removed_; }
  // "items-altered" for listeners that must run after the collection re-filtered the altered views.
  sigc::signal<void(const AlterationMap&)>& signal_items_altered_after() { return items_altered_after_; }

 protected:
  // Selected and unselected (either may be null): "items-selected", "items-unselected",
  // "items-state-changed", then "selection-group-altered"; nothing when neither holds a view.
  virtual void notify_items_selected_unselected(const DataViewList* selected, const DataViewList* unselected);
  virtual void notify_selection_group_altered();
  virtual void notify_item_view_altered(DataView& view);
  virtual void notify_views_altered(const DataViewList& views);
  virtual void notify_item_geometry_altered(DataView& view);
  virtual void notify_geometries_altered(const DataViewList& views);
  virtual void notify_items_shown(const DataViewList& views);
  virtual void notify_items_hidden(const DataViewList& views);
  virtual void notify_items_visibility_changed(const DataViewList& views);
  virtual void notify_view_filter_installed(ViewFilter& filter);
  virtual void notify_view_filter_removed(ViewFilter& filter);

  void notify_items_added(const DataObjectList& added) override;
  void notify_items_removed(const DataObjectList& removed) override;
  // Emits "items-altered", re-filters the altered views, then emits the "after" signal.
  void notify_items_altered(const AlterationMap& items) override;
  void notify_thawed() override;

 private:
  class MonitorImpl;
  using ViewSet = PhotosCoreDetail::OrderedSet<std::shared_ptr<DataView>>;

  static std::shared_ptr<DataView> as_view(const std::shared_ptr<DataObject>& object) {
    return std::static_pointer_cast<DataView>(object);
  }
  std::shared_ptr<ViewCollection> self() {
    return std::static_pointer_cast<ViewCollection>(shared_from_this());
  }

  bool passes_filters(DataView& view) const;
  void filter_altered_items(const DataViewList& views);
  void show_items(const DataViewList& views);
  void hide_items(const DataViewList& views);
  void add_to_visible(const DataViewList& views);
  void add_selected(const DataViewList& views);
  void remove_selected(const DataViewList& views);
  void on_filter_refresh();
  void refilter_all();

  // Monitoring handlers for one source collection.
  void add_sources(SourceCollection& sources, const DataObjectList& added, const ProgressMonitor& progress);
  void on_sources_removed(const DataObjectList& removed);
  void on_sources_altered(SourceCollection& sources, const AlterationMap& altered);
  void on_mirror_added(const DataObjectList& added);
  void on_mirror_removed(const DataObjectList& removed);
  void remove_views(const DataViewList& views);

  std::vector<std::shared_ptr<MonitorImpl>> monitors_;
  std::shared_ptr<ViewCollection> mirroring_;
  CopyView copy_view_;
  ShouldCopy should_copy_;
  Halcyra::Connections mirror_connections_;
  std::unordered_map<std::shared_ptr<ViewFilter>, Halcyra::ScopedConnection> filters_;
  DataSet selected_;
  std::unique_ptr<DataSet> visible_;
  std::unique_ptr<ViewSet> frozen_views_altered_;
  std::unique_ptr<ViewSet> frozen_geometries_altered_;
  std::unordered_map<const DataSource*, DataView*> source_map_;

  sigc::signal<void(const DataViewList&)> items_selected_;
  sigc::signal<void(const DataViewList&)> items_unselected_;
  sigc::signal<void(const DataViewList&)> items_state_changed_;
  sigc::signal<void()> selection_group_altered_;
  sigc::signal<void(const DataViewList&)> items_shown_;
  sigc::signal<void(const DataViewList&)> items_hidden_;
  sigc::signal<void(const DataViewList&)> items_visibility_changed_;
  sigc::signal<void(DataView&)> item_view_altered_;
  sigc::signal<void(DataView&)> item_geometry_altered_;
  sigc::signal<void(const DataViewList&)> views_altered_;
  sigc::signal<void(const DataViewList&)> geometries_altered_;
  sigc::signal<void(ViewFilter&)> view_filter_installed_;
  sigc::signal<void(ViewFilter&)> view_filter_removed_;
  sigc::signal<void(const AlterationMap&)> items_altered_after_;
};

template <class T>
bool ViewCollection::has_source_of_type() const {
  for (const auto& [source, view] : source_map_)
    if (dynamic_cast<const T*>(source)) return true;
  return false;
}

template <class T>
int ViewCollection::get_sources_of_type_count() const {
  int count = 0;
  for (const auto& object : get_all())
    if (dynamic_cast<const T*>(static_cast<DataView&>(*object).get_source().get())) ++count;
  return count;
}

template <class T>
std::optional<std::vector<std::shared_ptr<T>>> ViewCollection::get_sources_of_type() const {
  std::vector<std::shared_ptr<T>> out;
  for (const auto& object : get_all())
    if (auto typed = std::dynamic_pointer_cast<T>(static_cast<DataView&>(*object).get_source()))
      out.push_back(std::move(typed));
  if (out.empty()) return std::nullopt;
  return out;
}

template <class T>
std::optional<std::vector<std::shared_ptr<T>>> ViewCollection::get_selected_sources_of_type() const {
  std::vector<std::shared_ptr<T>> out;
  for (const auto& object : get_selected())
    if (auto typed = std::dynamic_pointer_cast<T>(static_cast<DataView&>(*object).get_source()))
      out.push_back(std::move(typed));
  if (out.empty()) return std::nullopt;
  return out;
}
