#pragma once
// Action and tool icons named by the toolkit's stock ids ("gtk-find"). Current icon themes no longer
// carry those names, so they are set as stock ids, which the toolkit maps to the themes' own names
// ("edit-find"); any other name is an icon name.
#include <gtkmm/action.h>

#include <string>

namespace Photos {

inline bool is_stock_icon(const std::string& name) { return name.rfind("gtk-", 0) == 0; }

inline void set_action_icon(const Glib::RefPtr<Gtk::Action>& action, const std::string& name) {
  if (is_stock_icon(name))
    action->set_stock_id(Gtk::StockID(name));
  else
    action->set_icon_name(name);
}

}  // namespace Photos
