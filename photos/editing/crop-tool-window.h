#pragma once
// The crop tool's window: the aspect-ratio list, the portrait/landscape pivot, Cancel and Crop, and in
// custom mode the width and height entries between the list and the pivot.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/combobox.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "photos/editing/crop-tool.h"
#include "photos/editing/editing-tool-window.h"

namespace EditingTools {

class CropTool::CropToolWindow : public EditingToolWindow {
 public:
  explicit CropToolWindow(Gtk::Window& container);

  // Which of the controls the layout box holds.
  void show_normal_layout();
  void show_custom_layout();

  Gtk::Button ok_button;
  Gtk::Button cancel_button;
  Gtk::ComboBox constraint_combo;
  Gtk::Button pivot_reticle_button;
  Gtk::Entry custom_width_entry;
  Gtk::Entry custom_height_entry;
  Gtk::Label custom_mulsign_label;
  // The entry whose focus was lost last, or null.
  Gtk::Entry* most_recently_edited = nullptr;
  int normal_width = -1, normal_height = -1;

 private:
  void clear_layout();

  Gtk::Image pivot_image_;
  Gtk::CellRendererText constraint_renderer_;
  Gtk::Box response_layout_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Box layout_{Gtk::ORIENTATION_HORIZONTAL, 8};
};

}  // namespace EditingTools
