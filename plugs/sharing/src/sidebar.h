#pragma once
// The list of sharing services; selecting one tells which service's page to show.
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>

#include <string>

#include "service-entry.h"

namespace Sharing::Widgets {

class Sidebar : public Gtk::ScrolledWindow {
 public:
  Sidebar();

  // Appends the row (the caller keeps it); the first row added is selected.
  void add_service_entry(ServiceEntry& entry);

  sigc::signal<void(const std::string&)>& signal_selected_service_changed() {
    return selected_service_changed_;
  }
  Gtk::ListBox& list_box() { return list_box_; }

 private:
  Gtk::ListBox list_box_;
  sigc::signal<void(const std::string&)> selected_service_changed_;
};

}  // namespace Sharing::Widgets
