#pragma once
// The toolkit's alert view: a large icon beside a title and a description, centred in the space.
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

namespace Obsidra::Widgets {

class AlertView : public Gtk::Grid {
 public:
  AlertView(const Glib::ustring& title, const Glib::ustring& description, const Glib::ustring& icon_name);

  Glib::ustring get_title() const { return title_.get_text(); }
  Glib::ustring get_description() const { return description_.get_text(); }
  Glib::ustring get_icon_name() const { return image_.property_icon_name().get_value(); }
  void set_title(const Glib::ustring& title) { title_.set_text(title); }
  void set_description(const Glib::ustring& description) { description_.set_text(description); }
  void set_icon_name(const Glib::ustring& icon_name) {
    image_.set_from_icon_name(icon_name, Gtk::ICON_SIZE_DIALOG);
  }

 private:
  Gtk::Image image_;
  Gtk::Label title_, description_;
};

}  // namespace Obsidra::Widgets
