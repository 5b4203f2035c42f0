#pragma once
// Presents one data source inside one view collection, with the presentation state that belongs to
// that collection: selected, and visible (not hidden by a filter). It relays changes of the item's
// appearance and of the space it takes to its collection, so a page can redraw one tile without
// touching the source.
//
// The view holds its source; the source only observes its views, and the view takes itself off the
// source's list when it goes away.
#include <sigc++/signal.h>

#include <memory>
#include <string>

#include "photos/core/data-object.h"
#include "photos/core/data-source.h"

class DataView : public DataObject {
 public:
  // A fresh object id, subscribed to the source.
  explicit DataView(std::shared_ptr<DataSource> source);
  static std::shared_ptr<DataView> create(std::shared_ptr<DataSource> source);
  ~DataView() override;

  const std::shared_ptr<DataSource>& get_source() const { return source_; }
  bool is_selected() const { return selected_; }
  bool is_visible() const { return visible_; }

  // Only the owning view collection changes the flags.
  void internal_set_selected(bool selected);
  // Always emits "state-changed"; answers the new state.
  bool internal_toggle();
  void internal_set_visible(bool visible);

  // Raise an appearance or a geometry change. A hidden view reports neither. In a view collection
  // whose notifications are frozen the view's own signal is dropped and the collection keeps the
  // report for its thaw.
  virtual void notify_view_altered();
  virtual void notify_geometry_altered();
  // Called by the source when it is destroyed, after it dropped this view from its subscribers.
  virtual void notify_unsubscribed(DataSource& source);
  // Emits "visibility-changed".
  virtual void notify_visibility_changed(bool visible);

  std::string get_name() const override;
  std::string to_string() const override;

  sigc::signal<void(bool)>& signal_state_changed() { return signals().state_changed; }
  sigc::signal<void(bool)>& signal_visibility_changed() { return signals().visibility_changed; }
  sigc::signal<void()>& signal_view_altered() { return signals().view_altered; }
  sigc::signal<void()>& signal_geometry_altered() { return signals().geometry_altered; }
  sigc::signal<void(DataSource&)>& signal_unsubscribed() { return signals().unsubscribed; }

 private:
  // A page holds a view of every photo, and few of them ever get a listener of their own: the
  // signals are made on the first connection.
  struct Signals {
    sigc::signal<void(bool)> state_changed;
    sigc::signal<void(bool)> visibility_changed;
    sigc::signal<void()> view_altered;
    sigc::signal<void()> geometry_altered;
    sigc::signal<void(DataSource&)> unsubscribed;
  };
  Signals& signals() {
    if (!signals_) signals_ = std::make_unique<Signals>();
    return *signals_;
  }

  const std::shared_ptr<DataSource> source_;
  bool selected_ = false;
  bool visible_ = true;
  std::unique_ptr<Signals> signals_;
};
