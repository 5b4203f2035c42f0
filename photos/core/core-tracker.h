#pragma once
// Running summaries of a collection's members (how many photos, videos, RAW files, flagged items are
// shown, visible or selected) kept up to date without rescanning. The summary lives in an
// accumulator the user supplies; the tracker feeds it every change of the collection one object at
// a time and emits "updated" once per collection signal whose objects changed the summary.
//
// The tracker holds its collection and accumulator; the collection's connections hold nothing of the
// tracker and end with it.
#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <unordered_set>

#include "common/connections.h"
#include "photos/core/data-collection.h"

class ViewCollection;
class DataView;

namespace Core {

class TrackerAccumulator {
 public:
  virtual ~TrackerAccumulator() = default;
  // Each answers whether the summary changed.
  virtual bool include(DataObject& object) = 0;
  virtual bool uninclude(DataObject& object) = 0;
  virtual bool altered(DataObject& object, const Alteration& alteration) = 0;
};

class Tracker {
 public:
  // Without initial objects the start counts the collection's current contents (for a view
  // collection, its visible views); an empty group counts nothing.
  Tracker(std::shared_ptr<DataCollection> collection, std::optional<DataObjectList> initial = std::nullopt);
  virtual ~Tracker();
  Tracker(const Tracker&) = delete;
  Tracker& operator=(const Tracker&) = delete;

  const std::shared_ptr<DataCollection>& get_collection() const { return collection_; }
  // At most once.
  void start(std::shared_ptr<TrackerAccumulator> acc);

  sigc::signal<void()>& signal_updated() { return updated_; }

 protected:
  virtual void notify_updated() { updated_.emit(); }

  // Calls include or uninclude for every object, then "updated" once when any answered true.
  void feed(TrackerAccumulator& acc, const DataObjectList& objects, bool include);

 private:
  void on_altered(const AlterationMap& items);

  std::shared_ptr<DataCollection> collection_;
  std::optional<DataObjectList> initial_;
  std::shared_ptr<TrackerAccumulator> acc_;
  Halcyra::Connections connections_;
  sigc::signal<void()> updated_;
};

// Asks the all accumulator, the visible one for visible views and the selected one for the views the
// collection counts as selected (visible, with the selected flag). The selected accumulator is fed
// each view at most once until it is unincluded: a selected view that joins is announced both as
// selected and as added, and a hidden view can be unselected without ever having counted.
class ViewTrackerMux : public TrackerAccumulator {
 public:
  ViewTrackerMux(std::shared_ptr<TrackerAccumulator> all, std::shared_ptr<TrackerAccumulator> visible,
                 std::shared_ptr<TrackerAccumulator> selected)
      : all(std::move(all)), visible(std::move(visible)), selected(std::move(selected)) {}

  bool include(DataObject& object) override;
  bool uninclude(DataObject& object) override;
  bool altered(DataObject& object, const Alteration& alteration) override;

  // Feed the selected accumulator alone; false when it was not asked or answered false.
  bool include_selected(DataObject& object);
  bool uninclude_selected(DataObject& object);

  const std::shared_ptr<TrackerAccumulator> all, visible, selected;

 private:
  std::unordered_set<const DataObject*> counted_selected_;
};

class ViewTracker : public Tracker {
 public:
  // Starts from all views, hidden ones included.
  explicit ViewTracker(const std::shared_ptr<ViewCollection>& collection);
  ~ViewTracker() override;

  // At most once; any accumulator may be null.
  void start(std::shared_ptr<TrackerAccumulator> all, std::shared_ptr<TrackerAccumulator> visible,
             std::shared_ptr<TrackerAccumulator> selected);

 private:
  void on_shown(const std::vector<std::shared_ptr<DataView>>& views);
  void on_hidden(const std::vector<std::shared_ptr<DataView>>& views);
  void on_selected(const std::vector<std::shared_ptr<DataView>>& views, bool selected);

  std::shared_ptr<ViewTrackerMux> mux_;
  Halcyra::Connections view_connections_;
};

}  // namespace Core
