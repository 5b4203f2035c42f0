#pragma once
// The client's typed window onto its settings schema and onto the desktop's clock format.
#include <giomm/settings.h>

#include <memory>
#include <string>

#include "mail/client/util/util-date.h"
#include "mail/engine/api/search-query.h"

class Configuration {
 public:
  // Settings of `schema_id` and of the desktop's interface schema.
  explicit Configuration(const std::string& schema_id);
  static std::shared_ptr<Configuration> create(const std::string& schema_id) {
    return std::make_shared<Configuration>(schema_id);
  }
  Configuration(const Configuration&) = delete;
  Configuration& operator=(const Configuration&) = delete;

  // Points GSETTINGS_SCHEMA_DIR at `schema_dir` when the program runs uninstalled; called before any
  // settings object exists.
  static void init(bool is_installed, const std::string& schema_dir);

  const Glib::RefPtr<Gio::Settings>& get_settings() const { return settings_; }
  const Glib::RefPtr<Gio::Settings>& get_desktop_interface() const { return desktop_interface_; }
  // A binding of `key` to `object`'s property (Gio::SETTINGS_BIND_DEFAULT both ways, GET one way).
  void bind(const std::string& key, Glib::ObjectBase& object, const std::string& property,
            Gio::SettingsBindFlags flags = Gio::SETTINGS_BIND_DEFAULT) const;

  int get_window_width() const;
  int get_window_height() const;
  bool get_window_maximize() const;
  int get_folder_list_pane_position_old() const;
  int get_folder_list_pane_position_horizontal() const;
  void set_folder_list_pane_position_horizontal(int value);
  int get_folder_list_pane_position_vertical() const;
  bool get_folder_list_pane_horizontal() const;
  int get_messages_pane_position() const;
  void set_messages_pane_position(int value);
  int get_composer_pane_position() const;
  bool get_autoselect() const;
  bool get_display_preview() const;
  bool get_startup_notifications() const;
  void set_startup_notifications(bool value);
  bool get_generally_show_remote_images() const;
  bool get_ask_open_attachment() const;
  void set_ask_open_attachment(bool value);
  bool get_compose_as_html() const;
  void set_compose_as_html(bool value);
  Mirel::SearchQueryStrategy get_search_strategy() const;
  void set_search_strategy(Mirel::SearchQueryStrategy strategy);

  Date::ClockFormat get_clock_format() const;

 private:
  // A key that is not writable keeps its value; the refusal is logged.
  void set_boolean(const std::string& key, bool value);

  Glib::RefPtr<Gio::Settings> settings_;
  Glib::RefPtr<Gio::Settings> desktop_interface_;
};
