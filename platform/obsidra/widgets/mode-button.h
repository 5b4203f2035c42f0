#pragma once
// The toolkit's mode button: a row of linked toggle buttons of which exactly one is active.
#include <gtkmm/box.h>
#include <gtkmm/togglebutton.h>

#include <memory>
#include <vector>

namespace Obsidra::Widgets {

class ModeButton : public Gtk::Box {
 public:
  ModeButton();

  // Appends a button showing the named icon; returns its index.
  int append_icon(const Glib::ustring& icon_name, Gtk::IconSize size);
  int get_selected() const { return selected_; }
  void set_active(int index);
  int get_n_items() const { return static_cast<int>(buttons_.size()); }
  Gtk::ToggleButton& get_item(int index) { return *buttons_.at(index); }

  // When the active index changes, with the new index.
  sigc::signal<void(int)>& signal_mode_changed() { return mode_changed_; }

 private:
  void on_toggled(int index);
  std::vector<std::unique_ptr<Gtk::ToggleButton>> buttons_;
  int selected_ = -1;
  bool updating_ = false;
  sigc::signal<void(int)> mode_changed_;
};

}  // namespace Obsidra::Widgets
