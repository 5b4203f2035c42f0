#pragma once
// The zone chooser opened from the plug's zone button: continents on the left, the chosen
// continent's zones by city on the right. Choosing a city asks for the zone change.
#include <gtkmm/grid.h>
#include <gtkmm/liststore.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/treeview.h>

#include <memory>
#include <string>

#include "parser.h"

namespace DateTime {

class TZPopover : public Gtk::Popover {
 public:
  TZPopover(Gtk::Widget& relative_to, std::shared_ptr<Parser> parser);
  // Opens the lists on `tz`: its continent selected, its city selected and in view.
  void set_timezone(const std::string& tz);
  sigc::signal<void(const std::string&)>& signal_request_timezone_change() { return request_change_; }

  struct Columns : Gtk::TreeModelColumnRecord {
    Gtk::TreeModelColumn<Glib::ustring> name, id;
    Columns() {
      add(name);
      add(id);
    }
  };
  static const Columns& columns();
  Gtk::TreeView& continent_view() { return continent_view_; }
  Gtk::TreeView& city_view() { return city_view_; }

 private:
  void change_city_from_continent();
  void city_changed();

  std::shared_ptr<Parser> parser_;
  Gtk::Grid grid_;
  Gtk::Separator separator_{Gtk::ORIENTATION_VERTICAL};
  Gtk::ScrolledWindow scroll_;
  Glib::RefPtr<Gtk::ListStore> continent_store_, city_store_;
  Gtk::TreeView continent_view_, city_view_;
  std::string current_continent_, current_zone_;
  bool filling_ = false;
  sigc::signal<void(const std::string&)> request_change_;
};

}  // namespace DateTime
