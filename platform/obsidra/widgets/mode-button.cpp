/*
 * Keeps a row of toggle buttons in step with one selected index. A click reaches on_toggled, which
 * hands over to set_active; that sets the buttons and then reports the new mode. Until the first
 * choice the index is -1.
 */
#include "platform/obsidra/widgets/mode-button.h"

#include <gtkmm/image.h>
#include <gtkmm/stylecontext.h>

namespace Obsidra::Widgets {

ModeButton::ModeButton() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL) {
  get_style_context()->add_class("linked");
  set_homogeneous(true);
}

int ModeButton::append_icon(const Glib::ustring& icon_name, Gtk::IconSize size) {
  // Buttons are only appended, so the index the handler captures stays right.
  int index = get_n_items();
  auto button = std::make_unique<Gtk::ToggleButton>();
  auto* image = Gtk::make_managed<Gtk::Image>(icon_name, size);
  button->add(*image);
  button->signal_toggled().connect([this, index] { on_toggled(index); });
  pack_start(*button);
  button->show_all();
  buttons_.push_back(std::move(button));
  return index;
}

void ModeButton::set_active(int index) {
  if (index < 0 || index >= get_n_items() || index == selected_) return;
  // Setting the buttons fires their toggled signals again; the flag makes on_toggled ignore them.
  updating_ = true;
  for (int i = 0; i < get_n_items(); ++i) buttons_[i]->set_active(i == index);
  updating_ = false;
  selected_ = index;
  mode_changed_.emit(index);
}

void ModeButton::on_toggled(int index) {
  if (updating_) return;
  if (buttons_[index]->get_active()) {
    set_active(index);
  } else if (index == selected_) {
    // The active button stays down: a mode is always chosen.
    updating_ = true;
    buttons_[index]->set_active(true);
    updating_ = false;
  }
}

}  // namespace Obsidra::Widgets
