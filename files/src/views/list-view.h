#pragma once
// A folder as a list: the icon and name in the first column, then size, type and modification
// time, each column header sorting the folder. Folders expand in place, loading their files into
// the same model; collapsed folders are unloaded shortly afterwards.
#include <gtkmm/treerowreference.h>

#include <functional>
#include <memory>
#include <vector>

#include "files/src/views/abstract-tree-view.h"

namespace FM {

class ListView : public AbstractTreeView {
 public:
  // Starts a one-shot timer of `ms` milliseconds; tests hand in a clock of their own.
  using TimerStarter = std::function<sigc::connection(const sigc::slot<bool()>& fire, unsigned ms)>;

  explicit ListView(ViewSlot& slot);
  ~ListView() override;

  void cancel() override;
  // How long collapsed folders keep their files.
  unsigned unload_delay_ms = 2000;
  void set_timer_starter(TimerStarter starter) { start_timer_ = std::move(starter); }
  bool unload_pending() const { return unload_timer_.connected(); }
  size_t loaded_subdirectory_count() const { return loaded_subdirectories_.size(); }

 protected:
  bool on_view_key_press_event(GdkEventKey* event) override;
  bool expand_collapse(const Gtk::TreeModel::Path& path) override;
  bool get_next_visible_iter(Gtk::TreeModel::iterator& iter, bool recurse) override;
  Gtk::Widget* create_view() override;
  Vindle::ZoomLevel get_set_up_zoom_level() override;
  Vindle::ZoomLevel get_normal_zoom_level() override;

 private:
  void on_row_expanded(const Gtk::TreeModel::iterator& iter, const Gtk::TreeModel::Path& path);
  void on_row_collapsed(const Gtk::TreeModel::iterator& iter, const Gtk::TreeModel::Path& path);
  bool unload_collapsed();
  void on_subdirectory_unloaded(const std::shared_ptr<GOF::DirectoryAsync>& dir);

  TimerStarter start_timer_;
  sigc::connection unload_timer_;
  std::vector<Gtk::TreeRowReference> unload_rows_;
  // Each loaded sub-folder with the connections of the view's handlers to it.
  struct Loaded {
    std::shared_ptr<GOF::DirectoryAsync> dir;
    Halcyra::Connections handlers;
  };
  std::vector<std::unique_ptr<Loaded>> loaded_subdirectories_;
};

}  // namespace FM
