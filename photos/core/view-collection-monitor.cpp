// How a view collection gets its views: monitoring source collections, mirroring another view
// collection, or copying one once.
#include <algorithm>

#include "photos/core/detail/check.h"
#include "photos/core/view-collection.h"
#include "photos/core/detail/cast.h"

// Links one source collection and one view manager to the owner by forwarding the collection's
// added, removed and altered signals. It holds no views and makes no choice itself: the owner
// walks monitors_ and asks each entry for its collection and manager.
class ViewCollection::MonitorImpl : public ViewCollectionMonitor {
 public:
  MonitorImpl(const std::shared_ptr<ViewCollection>& owner, std::shared_ptr<SourceCollection> sources,
              std::shared_ptr<ViewManager> manager, Alteration::Ptr prereq)
      : owner_(owner),
        sources_(std::move(sources)),
        manager_(std::move(manager)),
        prereq_(std::move(prereq)) {
    // The owner is reached weakly: a caller may hold the monitor past the owner's end.
    connections_ += sources_->signal_items_added().connect([this](const DataObjectList& added) {
      if (auto owner = owner_.lock()) owner->add_sources(*sources_, added, nullptr);
    });
    connections_ += sources_->signal_items_removed().connect([this](const DataObjectList& removed) {
      if (auto owner = owner_.lock()) owner->on_sources_removed(removed);
    });
    connections_ += sources_->signal_items_altered().connect([this](const AlterationMap& altered) {
      if (auto owner = owner_.lock()) owner->on_sources_altered(*sources_, altered);
    });
  }

  const std::shared_ptr<SourceCollection>& sources() const { return sources_; }
  ViewManager& manager() const { return *manager_; }
  // Whether this monitor considers the alteration at all.
  bool considers(const Alteration& alteration) const { return !prereq_ || alteration.contains_any(*prereq_); }

 private:
  std::weak_ptr<ViewCollection> owner_;
  std::shared_ptr<SourceCollection> sources_;
  std::shared_ptr<ViewManager> manager_;
  // Null lets every alteration through to the manager's include_in_view test.
  Alteration::Ptr prereq_;
  // Declared last, so destroyed first, while the members the handlers read still exist.
  Halcyra::Connections connections_;
};

// Halts mirroring but leaves earlier monitors running, so one view collection can draw on several
// source collections. The returned handle is what halt_monitoring takes.
std::shared_ptr<ViewCollectionMonitor> ViewCollection::monitor_source_collection(
    const std::shared_ptr<SourceCollection>& sources, const std::shared_ptr<ViewManager>& manager,
    const Alteration::Ptr& prereq, const std::optional<DataObjectList>& initial,
    const ProgressMonitor& progress) {
  CORE_RETURN_VAL_IF_FAIL(sources != nullptr, nullptr);
  CORE_RETURN_VAL_IF_FAIL(manager != nullptr, nullptr);
  halt_mirroring();
  freeze_notifications();
  auto monitor = std::make_shared<MonitorImpl>(self(), sources, manager, prereq);
  // Registered before any source is added, because add_sources looks for managers in monitors_ and
  // would otherwise create no view for the new monitor.
  monitors_.push_back(monitor);
  // A caller's own list goes straight to create_view, without include_in_view or a check for an
  // existing view. An empty list counts as none, so the whole source collection is tried instead.
  if (initial && !initial->empty()) {
    DataObjectList views;
    views.reserve(initial->size());
    for (const auto& object : *initial) {
      auto* raw = PhotosCoreDetail::cast<DataSource>(object.get());
      CORE_ASSERT(raw != nullptr);
      auto source = std::shared_ptr<DataSource>(object, raw);
      if (auto view = manager->create_view(source)) views.push_back(view);
    }
    add_many(views, progress);
  } else {
    // A copy: adding views may make the source collection change.
    DataObjectList current = sources->get_all();
    add_sources(*sources, current, progress);
  }
  thaw_notifications();
  return monitor;
}

// Takes the monitor off the list only; views it created stay. The handle must come from this
// collection, as an unknown one fails the assertion.
void ViewCollection::halt_monitoring(const std::shared_ptr<ViewCollectionMonitor>& monitor) {
  CORE_RETURN_IF_FAIL(monitor != nullptr);
  auto it = std::find(monitors_.begin(), monitors_.end(), monitor);
  CORE_ASSERT(it != monitors_.end());
  monitors_.erase(it);
}

void ViewCollection::halt_all_monitoring() { monitors_.clear(); }

// Gives each source that has no view yet to the first monitor of this collection whose manager
// includes it. Monitors of other source collections are passed over, since their managers have no
// say about these sources.
void ViewCollection::add_sources(SourceCollection& sources, const DataObjectList& added,
                                 const ProgressMonitor& progress) {
  DataObjectList views;
  for (const auto& object : added) {
    auto source = std::static_pointer_cast<DataSource>(object);
    // A second monitor of the same collection starts with its sources; one view per source.
    if (has_view_for_source(*source)) continue;
    for (const auto& monitor : monitors_) {
      if (monitor->sources().get() != &sources || !monitor->manager().include_in_view(*source)) continue;
      if (auto view = monitor->manager().create_view(source)) views.push_back(view);
      // The first manager to include the source settles it, even when its create_view returned
      // null.
      break;
    }
  }
  if (views.size() == 1)
    add(views.front());
  else if (!views.empty())
    add_many(views, progress);
}

void ViewCollection::remove_views(const DataViewList& views) {
  if (views.empty()) return;
  auto marker = start_marking();
  for (const auto& view : views) marker->mark(view);
  remove_marked(*marker);
}

// Looks views up by source, so hidden ones go as well.
void ViewCollection::on_sources_removed(const DataObjectList& removed) {
  DataViewList views;
  for (const auto& object : removed)
    if (auto view = get_view_for_source(static_cast<DataSource&>(*object))) views.push_back(view);
  remove_views(views);
}

// Sorts altered sources into three outcomes. One that a considering monitor includes gains a view
// or has its existing one resorted; one that was considered but included by none loses its view;
// one whose alteration no monitor considers is left alone. Membership changes only after the whole
// map has been walked.
void ViewCollection::on_sources_altered(SourceCollection& sources, const AlterationMap& altered) {
  DataObjectList to_add;
  DataViewList to_remove;
  bool ordering_changed = false;
  for (const auto& [object, alteration] : altered) {
    auto source = std::static_pointer_cast<DataSource>(object);
    MonitorImpl* chosen = nullptr;
    bool considered = false;
    for (const auto& monitor : monitors_) {
      if (monitor->sources().get() != &sources || !monitor->considers(*alteration)) continue;
      if (monitor->manager().include_in_view(*source)) {
        chosen = monitor.get();
        break;
      }
      considered = true;
    }
    auto view = get_view_for_source(*source);
    if (chosen) {
      if (!view) {
        if (auto created = chosen->manager().create_view(source)) to_add.push_back(created);
      } else {
        // selected_ and visible_ keep orders of their own, so each is resorted separately; only a
        // move in visible_ counts as an ordering change here.
        if (selected_.contains(*view)) selected_.resort_object(*view, alteration.get());
        if (visible_ && visible_->contains(*view) && visible_->resort_object(*view, alteration.get()))
          ordering_changed = true;
      }
    } else if (considered && view) {
      to_remove.push_back(view);
    }
  }
  if (!to_add.empty()) add_many(to_add);
  remove_views(to_remove);
  if (ordering_changed) notify_ordering_changed();
}

// Replaces the contents with views made over the other collection's sources, then follows its
// additions and removals. The comparator is taken as it stands at the call.
void ViewCollection::mirror(const std::shared_ptr<ViewCollection>& to_mirror, CopyView copy_view,
                            ShouldCopy should_copy) {
  CORE_RETURN_IF_FAIL(to_mirror != nullptr);
  CORE_RETURN_IF_FAIL(copy_view != nullptr);
  halt_mirroring();
  halt_all_monitoring();
  // Halting must come before this, as clear refuses to run while monitoring or mirroring is in
  // effect.
  clear();
  mirroring_ = to_mirror;
  copy_view_ = std::move(copy_view);
  should_copy_ = std::move(should_copy);
  if (to_mirror->get_comparator())
    set_comparator(to_mirror->get_comparator(), to_mirror->get_comparator_predicate());
  else
    reset_comparator();
  DataObjectList current = to_mirror->get_all();
  on_mirror_added(current);
  mirror_connections_ +=
      to_mirror->signal_items_added().connect(sigc::mem_fun(*this, &ViewCollection::on_mirror_added));
  mirror_connections_ +=
      to_mirror->signal_items_removed().connect(sigc::mem_fun(*this, &ViewCollection::on_mirror_removed));
}

void ViewCollection::halt_mirroring() {
  mirror_connections_.clear();
  mirroring_.reset();
}

void ViewCollection::on_mirror_added(const DataObjectList& added) {
  DataObjectList views;
  for (const auto& object : added) {
    const auto& source = as_view(object)->get_source();
    if (should_copy_ && !should_copy_(*source)) continue;
    if (auto view = copy_view_(source)) views.push_back(view);
  }
  if (!views.empty()) add_many(views);
}

// A view that should_copy_ turned away has no counterpart here and is skipped.
void ViewCollection::on_mirror_removed(const DataObjectList& removed) {
  DataViewList views;
  for (const auto& object : removed)
    if (auto view = get_view_for_source(*as_view(object)->get_source())) views.push_back(view);
  remove_views(views);
}

// Copies once, with no connection kept, and adds to what is already here instead of clearing it.
void ViewCollection::copy_into(const ViewCollection& to_copy, const CopyView& copy_view,
                               const ShouldCopy& should_copy) {
  CORE_RETURN_IF_FAIL(copy_view != nullptr);
  DataObjectList views;
  for (const auto& object : to_copy.get_all()) {
    const auto& source = as_view(object)->get_source();
    if (should_copy && !should_copy(*source)) continue;
    if (auto view = copy_view(source)) views.push_back(view);
  }
  add_many(views);
}
