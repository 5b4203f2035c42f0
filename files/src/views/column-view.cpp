/*
 * Shows a folder as a flat list and, with single-click activation on, tells a single click on a
 * folder from a double one. The first press freezes updates and starts a wait, and a release
 * during it is merely noted. When the wait runs out, the selection opens if a release was noted; a
 * second press instead cancels the wait and loads the folder as the new root. The flag, the timer
 * and the freeze belong together, so each way out of the wait must end all three.
 */
#include "files/src/views/column-view.h"

#include <gdkmm/display.h>
#include <glibmm/main.h>
#include <gtkmm/accelgroup.h>

#include "common/time-scale.h"
#include "files/src/views/zoom-settings.h"

namespace FM {

ColumnView::ColumnView(ViewSlot& slot) : Glib::ObjectBase("FMColumnView"), AbstractTreeView(slot) { construct(); }

// The timer's callbacks capture this, so a pending wait has to end with the view.
ColumnView::~ColumnView() { double_click_timer_.disconnect(); }

Gtk::Widget* ColumnView::create_view() {
  model->set_has_child(false);
  AbstractTreeView::create_view();
  tree_->set_show_expanders(false);
  return tree_;
}

Vindle::ZoomLevel ColumnView::get_set_up_zoom_level() {
  return set_up_zoom_from_settings(*this, window.get_services().column_view_settings, Vindle::ZoomLevel::SMALLEST);
}

Vindle::ZoomLevel ColumnView::get_normal_zoom_level() {
  return normal_zoom_from_settings(window.get_services().column_view_settings, Vindle::ZoomLevel::SMALLEST);
}

bool ColumnView::single_click_preference() const {
  const auto& settings = window.get_services().settings;
  // Without settings the preference counts as off, and clicks take the base class's path.
  return settings && settings->get_boolean("single-click");
}

bool ColumnView::on_view_key_press_event(GdkEventKey* event) {
  // The column container moves between the columns with these.
  if (!(event->state & Gtk::AccelGroup::get_default_mod_mask()) &&
      (event->keyval == GDK_KEY_BackSpace || event->keyval == GDK_KEY_Left || event->keyval == GDK_KEY_Right))
    return false;
  return AbstractTreeView::on_view_key_press_event(event);
}

bool ColumnView::handle_primary_button_click(GdkEventButton* event, const std::optional<Gtk::TreeModel::Path>& path) {
  selected_folder_.reset();
  auto first = selected_files.empty() ? Glib::RefPtr<GOF::File>() : selected_files.front();
  if (!first || !first->is_folder() || !single_click_preference())
    return AbstractTreeView::handle_primary_button_click(event, path);
  selected_folder_ = first;
  if (event->type == GDK_BUTTON_PRESS) {
    if (!awaiting_double_click_) {
      awaiting_double_click_ = true;
      set_updates_frozen(true);
      double_click_timer_ = Glib::signal_timeout().connect(
          [this] {
            // On a busy machine the second press of a double click can still wait in the display's
            // queue when the wait ends: it is taken first, so that a double click never also opens
            // the folder the single way.
            gdk_display_sync(get_display()->gobj());
            // The idle takes over the same connection, so stop_awaiting can cancel the wait at
            // either stage. Its priority is one step below that of GDK's events, which lets a
            // press fetched by the sync run first.
            double_click_timer_ = Glib::signal_idle().connect(
                [this] {
                  double_click_timer_.disconnect();
                  awaiting_double_click_ = false;
                  set_updates_frozen(false);
                  if (activate_on_release) activate_selected(OPEN_DEFAULT);
                  return false;
                },
                GDK_PRIORITY_EVENTS + 1);
            return false;
          },
          Halcyra::scaled_ms(drag_delay));
    }
  } else if (event->type == GDK_2BUTTON_PRESS) {
    activate_on_release = false;
    // Ends the wait before loading, so that the timer cannot open the folder as well.
    stop_awaiting();
    load_root_location(selected_folder_->get_target_location());
  }
  return true;
}

bool ColumnView::on_view_button_release_event(GdkEventButton* event) {
  if (awaiting_double_click_ && single_click_preference()) {
    activate_on_release = true;
    return true;
  }
  return AbstractTreeView::on_view_button_release_event(event);
}

bool ColumnView::handle_default_button_click(GdkEventButton* event) {
  stop_awaiting();
  return AbstractTreeView::handle_default_button_click(event);
}

void ColumnView::stop_awaiting() {
  if (!awaiting_double_click_) return;
  double_click_timer_.disconnect();
  awaiting_double_click_ = false;
  set_updates_frozen(false);
}

void ColumnView::cancel() {
  AbstractTreeView::cancel();
  stop_awaiting();
}

}  // namespace FM
