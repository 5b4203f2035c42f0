#include "files/src/deferred-delete.h"

#include <glibmm/main.h>

#include <utility>
#include <vector>

namespace Vindle {

namespace {
std::vector<Gtk::Widget*>& waiting() {
  static std::vector<Gtk::Widget*> widgets;
  return widgets;
}
}  // namespace

void delete_later(Gtk::Widget* widget) {
  if (waiting().empty()) Glib::signal_idle().connect_once(&delete_waiting);
  waiting().push_back(widget);
}

void delete_waiting() {
  // A window's delete closes its dialogs, which wait in turn.
  while (!waiting().empty())
    for (auto* widget : std::exchange(waiting(), {})) delete widget;
}

}  // namespace Vindle
