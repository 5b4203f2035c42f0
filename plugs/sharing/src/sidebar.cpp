/*
 * Scrolls a list of service rows vertically and turns a row selection into a signal carrying the
 * service's id.
 */
#include "sidebar.h"

namespace Sharing::Widgets {

Sidebar::Sidebar() {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  set_size_request(200, -1);
  add(list_box_);
  list_box_.signal_row_selected().connect([this](Gtk::ListBoxRow* row) {
    // A cleared selection gives a null row, which emits nothing.
    if (auto* entry = dynamic_cast<ServiceEntry*>(row)) selected_service_changed_.emit(entry->get_id());
  });
}

void Sidebar::add_service_entry(ServiceEntry& entry) {
  list_box_.add(entry);
  // Selecting the first row emits the signal at once.
  if (list_box_.get_children().size() == 1) list_box_.select_row(entry);
}

}  // namespace Sharing::Widgets
