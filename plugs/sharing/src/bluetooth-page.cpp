/*
 * Ties the page's switch and its two choices to the file-sharing settings and derives the page
 * state from those settings and the Bluetooth one. A click on the page switch goes through the
 * binding into the settings, and set_service_state then reads it back from there. Either settings
 * object may be null; the page is still built, but stays not available.
 */
#include "bluetooth-page.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/icontheme.h>

#include "common/log.h"
#include "host-settings.h"
#include "settings-if-installed.h"

namespace Sharing::Widgets {

namespace {
// Not every theme has the settings icon for Bluetooth (the stock one has none): the first of these
// that the theme has, so the page never shows the missing-image icon.
std::string bluetooth_icon() {
  auto theme = Gtk::IconTheme::get_default();
  for (const char* name : {"preferences-bluetooth", "bluetooth", "bluetooth-active", "bluetooth-symbolic"})
    if (theme && theme->has_icon(name)) return name;
  // Reached when there is no default theme or it has none of the four names.
  return "preferences-bluetooth";
}
}  // namespace

BluetoothPage::BluetoothPage()
    : SettingsPage("bluetooth", _("Bluetooth"), bluetooth_icon(),
                   _("While enabled, bluetooth devices can send files to Downloads."),
                   _("While disabled, bluetooth devices can not send files to Downloads.")),
      bluetooth_settings_(settings_if_installed("org.halcyra.desktop.skyrail.indicators.bluetooth")),
      sharing_settings_(settings_if_installed("org.gnome.desktop.file-sharing")),
      notify_label_(_("Notify about newly received files:")),
      accept_label_(_("Accept files from bluetooth devices:")) {
  notify_label_.set_xalign(1);
  notify_switch_.set_halign(Gtk::ALIGN_START);
  accept_label_.set_xalign(1);
  accept_combo_.set_hexpand(true);
  // The first argument is the id that the active-id binding below stores in
  // "bluetooth-accept-files", so it must stay a value of that key; the translated text is only
  // shown.
  accept_combo_.append("always", _("Always"));
  accept_combo_.append("bonded", _("When paired"));
  accept_combo_.append("ask", _("Ask me"));
  content_grid.attach(notify_label_, 0, 0);
  content_grid.attach(notify_switch_, 1, 0);
  content_grid.attach(accept_label_, 0, 1);
  content_grid.attach(accept_combo_, 1, 1);

  set_alert(
      _("Bluetooth Sharing Is Not Available"),
      _("The bluetooth device is either disconnected or disabled. Check bluetooth settings and try again."),
      "bluetooth-disabled-symbolic");
  link_button.set_label(_("Bluetooth settings…"));
  link_button.set_tooltip_text(_("Open bluetooth settings"));
  // With no-show-all set, a show_all() on a parent would pass the button over.
  link_button.set_no_show_all(false);
  link_button.show();
  // Before the link's own handler, which would open its address.
  connections_ +=
      link_button.signal_activate_link().connect([] { return open_host_settings("bluetooth"); }, false);

  if (sharing_settings_) {
    // A binding normally makes the widget insensitive while its key is not writable; the last flag
    // leaves the switch's sensitivity alone. The bindings also load the stored values into the
    // widgets at once.
    sharing_settings_->bind("bluetooth-obexpush-enabled", service_switch.property_active(),
                            Gio::SETTINGS_BIND_DEFAULT | Gio::SETTINGS_BIND_NO_SENSITIVITY);
    sharing_settings_->bind("bluetooth-accept-files", accept_combo_.property_active_id());
    sharing_settings_->bind("bluetooth-notify", notify_switch_.property_active());
  }
  set_service_state();
  // Connected after the binding, so the key already holds the new value when set_service_state
  // reads it.
  connections_ += service_switch.property_active().signal_changed().connect([this] { set_service_state(); });
  if (bluetooth_settings_)
    connections_ +=
        bluetooth_settings_->signal_changed("bluetooth-enabled").connect([this](const Glib::ustring&) {
          set_service_state();
        });
}

// The null checks come first, so get_boolean is not called through an empty pointer. With
// Bluetooth off the result is NOT_AVAILABLE even if receiving is enabled; with it on, the
// receiving key picks ENABLED or DISABLED.
void BluetoothPage::set_service_state() {
  // Without its settings the page cannot tell whether Bluetooth is on, nor keep a choice.
  if (!bluetooth_settings_ || !sharing_settings_ || !bluetooth_settings_->get_boolean("bluetooth-enabled")) {
    update_state(ServiceState::NOT_AVAILABLE);
    return;
  }
  update_state(sharing_settings_->get_boolean("bluetooth-obexpush-enabled") ? ServiceState::ENABLED
                                                                            : ServiceState::DISABLED);
}

}  // namespace Sharing::Widgets
