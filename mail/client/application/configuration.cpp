/*
 * Maps typed getters and setters onto the string keys of two GSettings schemas, the program's own
 * and the desktop's interface schema. Nothing is cached: a getter asks GSettings each time, so a
 * change made elsewhere shows at the next call. Key names and types must match the installed
 * schema, since GSettings treats a mismatch as a programming error. init() has to run before the
 * first object is made.
 */
#include "mail/client/application/configuration.h"

#include <glib.h>

#include "common/log.h"

// GSettings ends the process when a schema is not installed, so both schemas must be present
// before this runs.
Configuration::Configuration(const std::string& schema_id)
    : settings_(Gio::Settings::create(schema_id)),
      desktop_interface_(Gio::Settings::create("org.gnome.desktop.interface")) {}

void Configuration::init(bool is_installed, const std::string& schema_dir) {
  // GIO reads this variable when it sets up its default schema source, which happens once; setting
  // it later has no effect. TRUE replaces a value inherited from the environment.
  if (!is_installed) g_setenv("GSETTINGS_SCHEMA_DIR", schema_dir.c_str(), TRUE);
}

void Configuration::bind(const std::string& key, Glib::ObjectBase& object, const std::string& property,
                         Gio::SettingsBindFlags flags) const {
  // The binding belongs to `object` and ends with it, so there is nothing to undo here. Binding
  // the same property again replaces the earlier binding.
  g_settings_bind(settings_->gobj(), key.c_str(), object.gobj(), property.c_str(),
                  static_cast<GSettingsBindFlags>(flags));
}

int Configuration::get_window_width() const { return settings_->get_int("window-width"); }
int Configuration::get_window_height() const { return settings_->get_int("window-height"); }
bool Configuration::get_window_maximize() const { return settings_->get_boolean("window-maximize"); }

int Configuration::get_folder_list_pane_position_old() const {
  return settings_->get_int("folder-list-pane-position");
}
int Configuration::get_folder_list_pane_position_horizontal() const {
  return settings_->get_int("folder-list-pane-position-horizontal");
}
void Configuration::set_folder_list_pane_position_horizontal(int value) {
  settings_->set_int("folder-list-pane-position-horizontal", value);
}
int Configuration::get_folder_list_pane_position_vertical() const {
  return settings_->get_int("folder-list-pane-position-vertical");
}
bool Configuration::get_folder_list_pane_horizontal() const {
  return settings_->get_boolean("folder-list-pane-horizontal");
}

int Configuration::get_messages_pane_position() const { return settings_->get_int("messages-pane-position"); }
void Configuration::set_messages_pane_position(int value) { settings_->set_int("messages-pane-position", value); }
int Configuration::get_composer_pane_position() const { return settings_->get_int("composer-pane-position"); }

bool Configuration::get_autoselect() const { return settings_->get_boolean("autoselect"); }
bool Configuration::get_display_preview() const { return settings_->get_boolean("display-preview"); }

bool Configuration::get_startup_notifications() const { return settings_->get_boolean("startup-notifications"); }
// Goes through set_boolean(), so that a refused write is logged.
void Configuration::set_startup_notifications(bool value) { set_boolean("startup-notifications", value); }

bool Configuration::get_generally_show_remote_images() const { return settings_->get_boolean("show-images"); }

bool Configuration::get_ask_open_attachment() const { return settings_->get_boolean("ask-open-attachment"); }
void Configuration::set_ask_open_attachment(bool value) { set_boolean("ask-open-attachment", value); }

bool Configuration::get_compose_as_html() const { return settings_->get_boolean("compose-as-html"); }
void Configuration::set_compose_as_html(bool value) { set_boolean("compose-as-html", value); }

Mirel::SearchQueryStrategy Configuration::get_search_strategy() const {
  const std::string stored = settings_->get_string("search-strategy");
  // Lower-cased before comparing, so a stored "Exact" still gives EXACT. An unknown or empty value
  // falls through to CONSERVATIVE.
  gchar* lowered = g_utf8_strdown(stored.c_str(), -1);
  const std::string name = lowered;
  g_free(lowered);
  if (name == "exact") return Mirel::SearchQueryStrategy::EXACT;
  if (name == "aggressive") return Mirel::SearchQueryStrategy::AGGRESSIVE;
  if (name == "horizon") return Mirel::SearchQueryStrategy::HORIZON;
  return Mirel::SearchQueryStrategy::CONSERVATIVE;
}

void Configuration::set_search_strategy(Mirel::SearchQueryStrategy strategy) {
  // CONSERVATIVE has no case of its own and keeps this initial name, as would a strategy added to
  // the enum without a case. The names must stay those that get_search_strategy() compares with.
  const char* name = "conservative";
  switch (strategy) {
    case Mirel::SearchQueryStrategy::EXACT:
      name = "exact";
      break;
    case Mirel::SearchQueryStrategy::AGGRESSIVE:
      name = "aggressive";
      break;
    case Mirel::SearchQueryStrategy::HORIZON:
      name = "horizon";
      break;
    default:
      break;
  }
  settings_->set_string("search-strategy", name);
}

Date::ClockFormat Configuration::get_clock_format() const {
  // Only the exact value "12h" gives the twelve-hour clock; anything else counts as twenty-four
  // hours.
  return desktop_interface_->get_string("clock-format") == "12h" ? Date::ClockFormat::TWELVE_HOURS
                                                                 : Date::ClockFormat::TWENTY_FOUR_HOURS;
}

void Configuration::set_boolean(const std::string& key, bool value) {
  // FALSE means that the key is not writable. TRUE does not mean that the value is on disk yet,
  // because GSettings may store it later.
  if (!g_settings_set_boolean(settings_->gobj(), key.c_str(), value))
    HLOG_MESSAGE("Unable to set configuration value %s = %s", key.c_str(), value ? "true" : "false");
}
