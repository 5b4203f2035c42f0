#pragma once
// The toolkit's welcome screen: a large title and subtitle over a column of activatable items, each
// an icon beside a title and a description. Activating an item reports its index.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <memory>
#include <vector>

namespace Obsidra::Widgets {

class Welcome : public Gtk::Box {
 public:
  Welcome(const Glib::ustring& title, const Glib::ustring& subtitle);

  // The new item's index, counted from 0.
  int append(const Glib::ustring& icon_name, const Glib::ustring& title, const Glib::ustring& description);
  int get_item_count() const { return static_cast<int>(items_.size()); }
  Gtk::Button& get_item(int index) { return *items_.at(index); }
  Glib::ustring get_title() const { return title_.get_text(); }
  Glib::ustring get_subtitle() const { return subtitle_.get_text(); }

  sigc::signal<void(int)>& signal_activated() { return activated_; }

 private:
  Gtk::Label title_, subtitle_;
  Gtk::Box options_{Gtk::ORIENTATION_VERTICAL, 6};
  std::vector<std::unique_ptr<Gtk::Button>> items_;
  sigc::signal<void(int)> activated_;
};

}  // namespace Obsidra::Widgets
