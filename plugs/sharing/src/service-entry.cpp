/*
 * Lays out one sidebar row and maps a ServiceState to the icon and text it shows. The constructor
 * builds the fixed parts and leaves the rest to update_state, so one mapping serves both the first
 * display and later changes. SettingsPage creates the row and passes its own state changes on to
 * it.
 */
#include "service-entry.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/stylecontext.h>

namespace Sharing::Widgets {

// DISABLED falls out to the last return, which also answers for a value outside the enum.
const char* to_string(ServiceState state) {
  switch (state) {
    case ServiceState::ENABLED:
      return "enabled";
    case ServiceState::NOT_AVAILABLE:
      return "not-available";
    case ServiceState::CONNECTED:
      return "connected";
    case ServiceState::DISABLED:
      break;
  }
  return "disabled";
}

// The icon and title read the members because the parameters are already moved from, so the
// strings must stay declared before the widgets.
ServiceEntry::ServiceEntry(std::string id, std::string title, std::string icon_name, ServiceState state)
    : id_(std::move(id)),
      title_(std::move(title)),
      icon_name_(std::move(icon_name)),
      state_(state),
      service_icon_(icon_name_, Gtk::ICON_SIZE_DND),
      title_label_(title_) {
  grid_.set_margin_top(6);
  grid_.set_margin_bottom(6);
  grid_.set_margin_start(6);
  grid_.set_margin_end(6);
  grid_.set_column_spacing(3);
  service_icon_.set_margin_end(3);
  state_icon_.set_halign(Gtk::ALIGN_END);
  state_icon_.set_valign(Gtk::ALIGN_END);
  overlay_.add(service_icon_);
  overlay_.add_overlay(state_icon_);
  title_label_.get_style_context()->add_class("h3");
  title_label_.set_halign(Gtk::ALIGN_START);
  title_label_.set_ellipsize(Pango::ELLIPSIZE_END);
  state_label_.set_halign(Gtk::ALIGN_START);
  grid_.attach(overlay_, 0, 0, 1, 2);
  grid_.attach(title_label_, 1, 0);
  grid_.attach(state_label_, 1, 1);
  add(grid_);
  update_state(state);
}

void ServiceEntry::update_state(ServiceState state) {
  const char* icon = "user-offline";
  // N_ only marks the string for extraction; the _() call below translates whichever one was
  // chosen.
  const char* text = N_("Disabled");
  switch (state) {
    case ServiceState::ENABLED:
      icon = "user-available";
      text = N_("Enabled");
      break;
    case ServiceState::NOT_AVAILABLE:
      icon = "user-busy";
      text = N_("Not Available");
      break;
    case ServiceState::CONNECTED:
      icon = "mail-unread";
      text = N_("Connected");
      break;
    case ServiceState::DISABLED:
      break;
  }
  state_icon_.set_from_icon_name(icon, Gtk::ICON_SIZE_MENU);
  state_label_.set_text(_(text));
  state_ = state;
}

}  // namespace Sharing::Widgets
