/*
 * Builds the crop tool's window and swaps its single row of controls between a normal and a custom
 * arrangement. The controls are members of the window, so taking them out of the row does not
 * destroy them, and both arrangements reuse the same ones. No signals are connected here: the tool
 * supplies the list's model and attaches its own handlers.
 */
#include "photos/editing/crop-tool-window.h"

#include <atkmm/object.h>
#include <glibmm/i18n-lib.h>

#include "photos/windows/combo-popup.h"

namespace EditingTools {

CropTool::CropToolWindow::CropToolWindow(Gtk::Window& container) : EditingToolWindow(container) {
  set_title(_("Crop"));
  ok_button.set_label(_("Crop"));
  ok_button.set_tooltip_text(_("Set the crop for this photo"));
  cancel_button.set_label(_("_Cancel"));
  cancel_button.set_use_underline(true);
  cancel_button.set_tooltip_text(_("Return to current photo dimensions"));

  // Asked for before the model is set; the tool gives the list its model and row.
  constraint_combo.set_active(0);
  constraint_combo.pack_start(constraint_renderer_, true);
  // Column 0 must hold the name, both for this renderer and for the separator test below.
  constraint_combo.add_attribute(constraint_renderer_, "text", 0);
  constraint_combo.set_row_separator_func(
      [](const Glib::RefPtr<Gtk::TreeModel>& model, const Gtk::TreeModel::iterator& it) {
        Glib::ustring text;
        it->get_value(0, text);
        (void)model;
        return text == "-";
      });

  realize_popup_with(constraint_combo);

  pivot_image_.set_from_icon_name("object-rotate-right", Gtk::ICON_SIZE_SMALL_TOOLBAR);
  pivot_reticle_button.set_image(pivot_image_);
  const Glib::ustring pivot_tooltip =
      _("Pivot the crop rectangle between portrait and landscape orientations");
  pivot_reticle_button.set_tooltip_text(pivot_tooltip);
  // An icon alone says nothing to a screen reader.
  pivot_reticle_button.get_accessible()->set_name(pivot_tooltip);

  custom_width_entry.set_width_chars(4);
  custom_width_entry.set_editable(true);
  custom_height_entry.set_width_chars(4);
  custom_height_entry.set_editable(true);
  custom_mulsign_label.set_text_with_mnemonic("x");

  response_layout_.set_homogeneous(true);
  response_layout_.add(cancel_button);
  response_layout_.add(ok_button);
  layout_.property_margin() = 12;
  show_normal_layout();
  add(layout_);
}

// The loop runs over a returned list of children, so removing them from the box meanwhile does not
// disturb it.
void CropTool::CropToolWindow::clear_layout() {
  for (Gtk::Widget* child : layout_.get_children()) layout_.remove(*child);
}

void CropTool::CropToolWindow::show_normal_layout() {
  clear_layout();
  layout_.add(constraint_combo);
  layout_.add(pivot_reticle_button);
  layout_.add(response_layout_);
}

// The order of the calls is the order on screen, from the start of the row; clearing first is
// needed because a widget can have just one parent.
void CropTool::CropToolWindow::show_custom_layout() {
  clear_layout();
  layout_.add(constraint_combo);
  layout_.add(custom_width_entry);
  layout_.add(custom_mulsign_label);
  layout_.add(custom_height_entry);
  layout_.add(pivot_reticle_button);
  layout_.add(response_layout_);
}

}  // namespace EditingTools
