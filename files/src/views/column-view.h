#pragma once
// One column of the column view: the folder's names in a single column without expanders or
// headers. With single-click activation a click on a folder waits for a possible second click,
// which opens the folder as the new root instead.
#include "files/src/views/abstract-tree-view.h"

namespace FM {

class ColumnView : public AbstractTreeView {
 public:
  explicit ColumnView(ViewSlot& slot);
  ~ColumnView() override;

  void cancel() override;
  bool awaiting_double_click() const { return awaiting_double_click_; }

 protected:
  bool on_view_key_press_event(GdkEventKey* event) override;
  bool handle_primary_button_click(GdkEventButton* event, const std::optional<Gtk::TreeModel::Path>& path) override;
  bool on_view_button_release_event(GdkEventButton* event) override;
  bool handle_default_button_click(GdkEventButton* event) override;
  Gtk::Widget* create_view() override;
  Vindle::ZoomLevel get_set_up_zoom_level() override;
  Vindle::ZoomLevel get_normal_zoom_level() override;

 private:
  void stop_awaiting();
  bool single_click_preference() const;

  bool awaiting_double_click_ = false;
  sigc::connection double_click_timer_;
  Glib::RefPtr<GOF::File> selected_folder_;
};

}  // namespace FM
