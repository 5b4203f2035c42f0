/*
 * Separates code that wants typed, named settings from an engine that knows only properties and
 * value types. The public accessors are thin: private helpers add the logging and fallback, and
 * the composite helpers group properties that belong together. Plug-in settings stand apart, being
 * addressed by strings instead of a ConfigurableProperty. The object's state is the shared engine,
 * one connection to it and the outgoing signals. A user constructs it with an engine, connects to
 * the signals of interest and calls the getter again on each notice.
 */
#pragma once
// One typed getter and setter per setting of the photo program over a configuration engine. A read
// the engine cannot serve logs one line and gives the setting's fallback; a failed write logs and
// returns. Nothing is cached: callers read at the point of use. Successful writes of six settings are
// announced by the signals below (through the engine's property-changed notice).
#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <string>

#include "common/connections.h"
#include "photos/config/configuration-engine.h"
#include "photos/formats/raw-support.h"
#include "photos/imaging/dimensions.h"

namespace Glib {
// The header only names a reference to this type, so a declaration is enough here; the code that
// catches the errors includes the full definition.
class Error;
}

// The class takes no lock of its own, and sigc++ signals are not thread-safe, so connecting,
// emitting and writing settings should stay on one thread.
class ConfigurationFacade {
 public:
  // Requires a non-null engine and starts listening to it at once. The engine may be shared with
  // other users, whose writes are then announced here as well if the engine reports them.
  explicit ConfigurationFacade(std::shared_ptr<ConfigurationEngine> engine);
  virtual ~ConfigurationFacade() = default;
  // The engine's slot is bound to this one object, so a copy would hold signals that nothing
  // emits. Declaring the copy operations also suppresses the implicit moves, which keeps the
  // object at the address the slot knows.
  ConfigurationFacade(const ConfigurationFacade&) = delete;
  ConfigurationFacade& operator=(const ConfigurationFacade&) = delete;

  // Returns another owner, so the engine can outlive the facade. Calls made directly on it get
  // neither the logging nor the fallbacks, and can raise Glib::Error.
  std::shared_ptr<ConfigurationEngine> get_engine() const { return engine_; }

  // The member initializers double as the fallbacks of get_window_state: changing them changes
  // what both windows get after a failed read.
  struct WindowState {
    bool maximize = false;
    Dimensions dimensions{1024, 768};
  };
  // As with WindowState, these initial values are what a failed read leaves in place, for the
  // event photos and the library photos alike.
  struct SortState {
    bool ascending = false;
    int sort_by = 2;  // by exposure date
  };

  bool get_auto_import_from_library();
  void set_auto_import_from_library(bool value);
  // None: the name is not stored.
  std::optional<std::string> get_bg_color_name();
  void set_bg_color_name(const std::string& color_name);
  bool get_commit_metadata_to_masters();
  void set_commit_metadata_to_masters(bool value);
  // The wallpaper file; the setter also sets the mode "zoom".
  std::optional<std::string> get_desktop_background();
  // Makes two writes, the second only if the first succeeds.
  void set_desktop_background(const std::string& filename);
  // None for an empty pattern; a failed read gives "".
  std::optional<std::string> get_directory_pattern();
  void set_directory_pattern(const std::optional<std::string>& s);
  std::string get_directory_pattern_custom();
  void set_directory_pattern_custom(const std::string& s);
  WindowState get_direct_window_state();
  // Takes the flag and the size together but stores them as three properties, so a failure can
  // leave part of the state written.
  void set_direct_window_state(bool maximize, const Dimensions& dimensions);
  bool get_display_basic_properties();
  void set_display_basic_properties(bool value);
  bool get_display_extended_properties();
  void set_display_extended_properties(bool value);
  bool get_display_sidebar();
  void set_display_sidebar(bool value);
  bool get_display_metadata_sidebar();
  void set_display_metadata_sidebar(bool value);
  bool get_display_search_bar();
  void set_display_search_bar(bool value);
  bool get_display_photo_ratings();
  void set_display_photo_ratings(bool value);
  bool get_display_photo_tags();
  void set_display_photo_tags(bool value);
  bool get_display_photo_titles();
  void set_display_photo_titles(bool value);
  bool get_display_photo_comments();
  void set_display_photo_comments(bool value);
  bool get_display_event_comments();
  void set_display_event_comments(bool value);
  SortState get_event_photos_sort();
  // The sort number should come from the same set of values as SortState::sort_by, since the
  // getter returns it unchanged.
  void set_event_photos_sort(bool ascending, int sort_by);
  bool get_events_sort_ascending();
  void set_events_sort_ascending(bool value);
  std::string get_external_photo_app();
  void set_external_photo_app(const std::string& external_photo_app);
  std::string get_external_raw_app();
  // Announced by the same signal as a change of the photo application.
  void set_external_raw_app(const std::string& external_raw_app);
  // A stored text that names no developer reads as CAMERA, as does a failed read.
  RawDeveloper get_default_raw_developer();
  void set_default_raw_developer(RawDeveloper developer);
  bool get_hide_photos_already_imported();
  void set_hide_photos_already_imported(bool value);
  std::string get_import_dir();
  void set_import_dir(const std::string& import_dir);
  bool get_keep_relativity();
  void set_keep_relativity(bool value);
  int get_last_crop_height();
  void set_last_crop_height(int value);
  int get_last_crop_menu_choice();
  void set_last_crop_menu_choice(int value);
  int get_last_crop_width();
  void set_last_crop_width(int value);
  std::string get_last_used_service();
  void set_last_used_service(const std::string& service_name);
  std::string get_last_used_dataimports_service();
  void set_last_used_dataimports_service(const std::string& service_name);
  SortState get_library_photos_sort();
  void set_library_photos_sort(bool ascending, int sort_by);
  WindowState get_library_window_state();
  void set_library_window_state(bool maximize, const Dimensions& dimensions);
  bool get_modify_originals();
  // Changes no file by itself: like the other plain setters, it only hands the value to the
  // engine.
  void set_modify_originals(bool value);
  int get_photo_thumbnail_scale();
  void set_photo_thumbnail_scale(int value);
  double get_printing_content_height();
  void set_printing_content_height(double value);
  int get_printing_content_layout();
  void set_printing_content_layout(int value);
  int get_printing_content_ppi();
  void set_printing_content_ppi(int value);
  int get_printing_content_units();
  void set_printing_content_units(int value);
  double get_printing_content_width();
  void set_printing_content_width(double value);
  int get_printing_images_per_page();
  void set_printing_images_per_page(int value);
  bool get_printing_match_aspect_ratio();
  void set_printing_match_aspect_ratio(bool value);
  bool get_printing_print_titles();
  void set_printing_print_titles(bool value);
  int get_printing_size_selection();
  void set_printing_size_selection(int value);
  std::string get_printing_titles_font();
  void set_printing_titles_font(const std::string& font_name);
  bool get_show_welcome_dialog();
  void set_show_welcome_dialog(bool value);
  int get_sidebar_position();
  void set_sidebar_position(int value);
  int get_metadata_sidebar_position();
  void set_metadata_sidebar_position(int value);
  double get_slideshow_delay();
  void set_slideshow_delay(double value);
  double get_slideshow_transition_delay();
  void set_slideshow_transition_delay(double value);
  // May be "" as well as a name, so a caller looking up an effect needs an answer for an id it
  // cannot find.
  std::string get_slideshow_transition_effect_id();
  void set_slideshow_transition_effect_id(const std::string& id);
  bool get_slideshow_show_title();
  void set_slideshow_show_title(bool value);
  // Falls back to whether the locale writes no AM/PM designator.
  bool get_use_24_hour_time();
  void set_use_24_hour_time(bool value);
  bool get_use_lowercase_filenames();
  void set_use_lowercase_filenames(bool value);
  // Gives -1 when the read fails.
  int get_video_interpreter_state_cookie();
  void set_video_interpreter_state_cookie(int value);

  // Plug-in settings (never failing: a read the engine cannot serve gives the default).
  bool get_plugin_bool(const std::string& domain, const std::string& id, const std::string& key, bool def);
  // Returns nothing, and the facade logs nothing for the plug-in calls, so a caller gets no sign
  // from here that a write failed.
  void set_plugin_bool(const std::string& domain, const std::string& id, const std::string& key, bool value);
  double get_plugin_double(const std::string& domain, const std::string& id, const std::string& key,
                           double def);
  void set_plugin_double(const std::string& domain, const std::string& id, const std::string& key,
                         double value);
  int get_plugin_int(const std::string& domain, const std::string& id, const std::string& key, int def);
  void set_plugin_int(const std::string& domain, const std::string& id, const std::string& key, int value);
  // None when the engine yields "".
  std::optional<std::string> get_plugin_string(const std::string& domain, const std::string& id,
                                               const std::string& key, const std::optional<std::string>& def);
  // None is written as "".
  void set_plugin_string(const std::string& domain, const std::string& id, const std::string& key,
                         const std::optional<std::string>& value);
  void unset_plugin_key(const std::string& domain, const std::string& id, const std::string& key);
  // Not a bool: the caller has to handle the states of FuzzyPropertyState.
  FuzzyPropertyState is_plugin_enabled(const std::string& id);
  void set_plugin_enabled(const std::string& id, bool enabled);

  // The signal accessors return references to members, valid only while the facade lives. Connect
  // through the reference; the signals carry no value, so the handler calls the getter.
  sigc::signal<void()>& signal_auto_import_from_library_changed() {
    return auto_import_from_library_changed_;
  }
  sigc::signal<void()>& signal_bg_color_name_changed() { return bg_color_name_changed_; }
  sigc::signal<void()>& signal_commit_metadata_to_masters_changed() {
    return commit_metadata_to_masters_changed_;
  }
  sigc::signal<void()>& signal_events_sort_ascending_changed() { return events_sort_ascending_changed_; }
  // Covers both the photo and the raw application.
  sigc::signal<void()>& signal_external_app_changed() { return external_app_changed_; }
  sigc::signal<void()>& signal_import_directory_changed() { return import_directory_changed_; }

 protected:
  // Open to derived classes so that they can report their own failed accesses in the same way. It
  // is not virtual, so the helpers here keep calling this version even in a derived object.
  void on_configuration_error(const Glib::Error& error);

 private:
  // Connected to the engine in the constructor; the setters do not call it themselves, so a signal
  // depends on the engine reporting the change.
  void on_property_changed(ConfigurableProperty p);
  // The caller names the three properties, which lets the direct and the library window share the
  // code. They have the same type, so swapping width and height would compile unnoticed.
  WindowState get_window_state(ConfigurableProperty maximize, ConfigurableProperty width,
                               ConfigurableProperty height);
  void set_window_state(ConfigurableProperty maximize, ConfigurableProperty width,
                        ConfigurableProperty height, bool value, const Dimensions& dimensions);
  SortState get_sort(ConfigurableProperty ascending, ConfigurableProperty sort_by);
  void set_sort(ConfigurableProperty ascending, ConfigurableProperty sort_by, bool value, int sort_by_value);

  // The engine's value, or the fallback after the failure is logged.
  template <class T, class Value>
  T read(ConfigurableProperty p, const T& fallback,
         Value (ConfigurationEngine::*getter)(ConfigurableProperty));
  // Whether the engine stored the value; a failure is logged.
  template <class T>
  bool write(ConfigurableProperty p, const T& value,
             void (ConfigurationEngine::*setter)(ConfigurableProperty, T));
  // The bodies of read and write are in the .cpp, so these wrappers have to be defined there too;
  // a call from an inline function here would leave other files without the instantiation at link
  // time.
  bool get_bool(ConfigurableProperty p, bool fallback);
  void set_bool(ConfigurableProperty p, bool value);
  int get_int(ConfigurableProperty p, int fallback);
  void set_int(ConfigurableProperty p, int value);
  double get_double(ConfigurableProperty p, double fallback);
  void set_double(ConfigurableProperty p, double value);
  // The fallback is an optional so that the caller can choose between "" and none for a failed
  // read.
  std::optional<std::string> get_string(ConfigurableProperty p, const std::optional<std::string>& fallback);
  // Reports success, unlike the other set_ helpers, because one setter makes a second write depend
  // on it.
  bool set_string(ConfigurableProperty p, const std::string& value);

  // Declared before the connection and so destroyed after it: the engine is still held while the
  // connection is being torn down.
  std::shared_ptr<ConfigurationEngine> engine_;
  // Must not outlive the facade, since its slot calls on_property_changed on this object.
  Halcyra::ScopedConnection engine_connection_;
  // Emitted from on_property_changed and nowhere else in the class, so a setter whose write fails
  // does not itself trigger a signal.
  sigc::signal<void()> auto_import_from_library_changed_;
  sigc::signal<void()> bg_color_name_changed_;
  sigc::signal<void()> commit_metadata_to_masters_changed_;
  sigc::signal<void()> events_sort_ascending_changed_;
  sigc::signal<void()> external_app_changed_;
  sigc::signal<void()> import_directory_changed_;
};
