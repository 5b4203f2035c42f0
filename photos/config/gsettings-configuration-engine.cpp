/*
 * Stores the program's settings in GSettings and announces each property it writes. A property's
 * enum value indexes one table that gives its schema and key; a typed access checks that pair,
 * then works on a settings object opened for that call. The check comes first because GLib aborts
 * the process on an unknown schema or key, while the check raises an error that a caller can
 * catch. Property setters also tell the watcher of outside changes before and after the write, so
 * that one write leads to one announcement. Plug-in accesses build their schema and key names from
 * ids, log failures instead of raising them, and announce nothing.
 */
#include "gsettings-configuration-engine.h"

#include <gio/gio.h>

#include <map>
#include <memory>
#include <vector>

#include "common/log.h"
#include "common/printf.h"

namespace {

constexpr const char* FILES = "org.halcyra.photos.preferences.files";
constexpr const char* UI = "org.halcyra.photos.preferences.ui";
constexpr const char* WINDOW = "org.halcyra.photos.preferences.window";
constexpr const char* EDITING = "org.halcyra.photos.preferences.editing";
constexpr const char* SLIDESHOW = "org.halcyra.photos.preferences.slideshow";
constexpr const char* CROP = "org.halcyra.photos.crop-settings";
constexpr const char* PRINTING = "org.halcyra.photos.printing";
constexpr const char* SHARING = "org.halcyra.photos.sharing";
constexpr const char* DATAIMPORTS = "org.halcyra.photos.dataimports";
constexpr const char* VIDEO = "org.halcyra.photos.video";
// This schema belongs to the GNOME desktop, not to the program: a write to it changes the user's
// own wallpaper settings.
constexpr const char* DESKTOP_BACKGROUND = "org.gnome.desktop.background";
constexpr const char* PLUGINS_ENABLE_DISABLE = "org.halcyra.photos.plugins.enable-state";
// Seven characters long. The string getter cuts the wallpaper's prefix by that number, so a change
// here needs a change there.
constexpr const char* FILE_URI_PREFIX = "file://";

struct Location {
  std::string schema;
  std::string key;
};

// The position in this table is the enum value: entry 0 is "auto-import" and entry 60, the last,
// is "interpreter-state-cookie". A property added to the enum needs its row at the same position,
// or every later property would read and write its neighbour's key. The constructor compares only
// the sizes, so it can't notice two swapped rows. The static is built once and never changed, so
// references into it stay valid while the program runs.
const std::vector<Location>& locations() {
  static const std::vector<Location> table = {
      {FILES, "auto-import"},
      {UI, ""},
      {FILES, "commit-metadata"},
      {DESKTOP_BACKGROUND, "picture-uri"},
      {DESKTOP_BACKGROUND, "picture-options"},
      {FILES, "directory-pattern"},
      {FILES, "directory-pattern-custom"},
      {WINDOW, "direct-height"},
      {WINDOW, "direct-maximize"},
      {WINDOW, "direct-width"},
      {UI, "display-basic-properties"},
      {UI, "display-event-comments"},
      {UI, "display-extended-properties"},
      {UI, "display-sidebar"},
      {UI, "display-metadata-sidebar"},
      {UI, "display-search-bar"},
      {UI, "display-photo-ratings"},
      {UI, "display-photo-tags"},
      {UI, "display-photo-titles"},
      {UI, "display-photo-comments"},
      {UI, "event-photos-sort-ascending"},
      {UI, "event-photos-sort-by"},
      {UI, "events-sort-ascending"},
      {EDITING, "external-photo-editor"},
      {EDITING, "external-raw-editor"},
      {UI, "hide-photos-already-imported"},
      {FILES, "import-dir"},
      {UI, "keep-relativity"},
      {CROP, "last-crop-height"},
      {CROP, "last-crop-menu-choice"},
      {CROP, "last-crop-width"},
      {SHARING, "last-used-service"},
      {DATAIMPORTS, "last-used-dataimports-service"},
      {UI, "library-photos-sort-ascending"},
      {UI, "library-photos-sort-by"},
      {WINDOW, "library-height"},
      {WINDOW, "library-maximize"},
      {WINDOW, "library-width"},
      {UI, "modify-originals"},
      {UI, "photo-thumbnail-scale"},
      {PRINTING, "content-height"},
      {PRINTING, "content-layout"},
      {PRINTING, "content-ppi"},
      {PRINTING, "content-units"},
      {PRINTING, "content-width"},
      {PRINTING, "images-per-page"},
      {PRINTING, "match-aspect-ratio"},
      {PRINTING, "print-titles"},
      {PRINTING, "size-selection"},
      {PRINTING, "titles-font"},
      {FILES, "raw-developer-default"},
      {UI, "show-welcome-dialog"},
      {UI, "sidebar-position"},
      {UI, "metadata-sidebar-position"},
      {SLIDESHOW, "delay"},
      {SLIDESHOW, "transition-delay"},
      {SLIDESHOW, "transition-effect-id"},
      {SLIDESHOW, "show-title"},
      {UI, "use-24-hour-time"},
      {FILES, "use-lowercase-filenames"},
      {VIDEO, "interpreter-state-cookie"},
  };
  return table;
}

const Location& location(ConfigurableProperty p) {
  // The range is checked here because the vector's index operator checks nothing. The count
  // itself, 61, is already out of range.
  const int index = static_cast<int>(p);
  if (index < 0 || index >= NUM_CONFIGURABLE_PROPERTIES)
    HLOG_FATAL("unknown ConfigurableProperty enumeration value");
  return locations()[index];
}

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using SettingsPtr = std::unique_ptr<GSettings, ObjectUnref>;

// Call it only for a schema known to be installed, since g_settings_new aborts on any other. The
// caller owns the result. Used as a temporary, as in open(x).get(), the object lives until the end
// of the full expression, which covers the GSettings call it is passed to.
SettingsPtr open(const std::string& schema) { return SettingsPtr(g_settings_new(schema.c_str())); }

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // An empty search text is found at every position, so the loop below would never end.
  if (from.empty()) return text;
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // is not replaced again. "a__b_" with "_" to "-" gives "a--b-".
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

void log_plugin_error(const Glib::Error& error) {
  HLOG_CRITICAL("GSettingsConfigurationEngine: error: %s", error.what().c_str());
}

}  // namespace

// The library's file settings as another program (or the user's gsettings) changes them while the
// program runs: each change that differs from what was last seen or stored here is announced like a
// write of the program's own. Lives on the main loop the engine was made on.
class GSettingsConfigurationEngine::OutsideChanges {
 public:
  // The settings object is kept for the watcher's whole life, unlike those of the typed accesses,
  // because the signal comes only while it exists. The caller must have made sure that the FILES
  // schema is installed.
  explicit OutsideChanges(GSettingsConfigurationEngine& engine) : engine_(engine), settings_(open(FILES)) {
    handler_ = g_signal_connect(settings_.get(), "changed", G_CALLBACK(on_changed), this);
    // A settings object announces only keys it has read since a handler was connected.
    for (int i = 0; i < NUM_CONFIGURABLE_PROPERTIES; ++i)
      if (locations()[i].schema == FILES)
        seen_[i] = g_settings_get_value(settings_.get(), locations()[i].key.c_str());
  }
  ~OutsideChanges() {
    // Disconnected first, because the handler holds a bare pointer to this object and uses the
    // values released next. The settings object itself goes afterwards, with the members.
    g_signal_handler_disconnect(settings_.get(), handler_);
    for (auto& [property, value] : seen_) g_variant_unref(value);
  }

  // Around a write of the program's own: its change notification, which some stores deliver during
  // the write and others later, is not announced again.
  void storing(ConfigurableProperty p) { storing_ = static_cast<int>(p); }
  // Reads the value back after the write, so a notification that arrives later finds it equal and
  // stays silent. Properties outside the FILES schema have no entry in the map, and for them only
  // the mark is cleared.
  void stored(ConfigurableProperty p) {
    storing_ = -1;
    auto at = seen_.find(static_cast<int>(p));
    if (at == seen_.end()) return;
    g_variant_unref(at->second);
    at->second = g_settings_get_value(settings_.get(), location(p).key.c_str());
  }

 private:
  // Two tests decide whether a change is announced. If "commit-metadata" goes from false to true
  // elsewhere, the values differ and no write is marked, so listeners hear of it; a second write
  // of true compares equal and is dropped. During the engine's own write the values differ too,
  // but the mark holds it back, and the setter announces it afterwards.
  static void on_changed(GSettings* settings, const gchar* key, gpointer data) {
    auto* self = static_cast<OutsideChanges*>(data);
    for (auto& [property, value] : self->seen_) {
      if (locations()[property].key != key) continue;
      GVariant* now = g_settings_get_value(settings, key);
      const bool same = g_variant_equal(now, value);
      g_variant_unref(value);
      // The new reference replaces the released one in the map, since value refers to the map's
      // entry. This comes before the announcement, so a listener that writes the property again
      // works on an up-to-date entry.
      value = now;
      if (!same && property != self->storing_)
        self->engine_.notify_property_changed(static_cast<ConfigurableProperty>(property));
      // A key belongs to one property at most, so the search ends here.
      return;
    }
  }

  // The engine owns this object through outside_, so the reference can't outlive it.
  GSettingsConfigurationEngine& engine_;
  SettingsPtr settings_;
  gulong handler_ = 0;
  // The index of the property being written, or -1 between writes, which matches no property
  // because indices start at 0.
  int storing_ = -1;
  // Last known value of each FILES property by its table index. Each value holds one reference,
  // released when it is replaced or in the destructor.
  std::map<int, GVariant*> seen_;
};

// Fills the set of installed schemas that each later key check consults. Without a schema source
// the set stays empty, so the engine still exists but each check raises an error.
GSettingsConfigurationEngine::GSettingsConfigurationEngine() {
  if (locations().size() != static_cast<size_t>(NUM_CONFIGURABLE_PROPERTIES))
    HLOG_FATAL("the property table has %zu entries", locations().size());
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return;
  gchar** non_relocatable = nullptr;
  // TRUE includes the parent sources, so system schemas such as the desktop's are found beside the
  // program's. The null last argument leaves out relocatable schemas, which have no fixed path and
  // can't be opened by id alone.
  g_settings_schema_source_list_schemas(source, TRUE, &non_relocatable, nullptr);
  for (gchar** id = non_relocatable; id && *id; ++id) installed_schemas_.insert(*id);
  g_strfreev(non_relocatable);
  // Comes after the set is filled, and only if the schema is there, because the watcher opens it
  // at once.
  if (installed_schemas_.count(FILES)) outside_ = std::make_unique<OutsideChanges>(*this);
}

// Defined here, where OutsideChanges is a complete type, as the unique_ptr needs for deleting it.
GSettingsConfigurationEngine::~GSettingsConfigurationEngine() = default;

// The watcher is brought up to date before listeners run. A listener may set another property, and
// that nested write then starts with the mark cleared and puts its own in place.
void GSettingsConfigurationEngine::notify_stored(ConfigurableProperty p) {
  if (outside_) outside_->stored(p);
  notify_property_changed(p);
}

const std::string& GSettingsConfigurationEngine::schema_of(ConfigurableProperty p) {
  return location(p).schema;
}

const std::string& GSettingsConfigurationEngine::key_of(ConfigurableProperty p) { return location(p).key; }

// Tells the two failures apart by message: first the schema against the set from construction,
// then the key against the schema itself. An empty key counts as not defined.
void GSettingsConfigurationEngine::check_key_valid(const std::string& schema, const std::string& key) const {
  if (!installed_schemas_.count(schema))
    ConfigurationError::domain().raise(ConfigurationError::ENGINE_ERROR,
                                       Halcyra::format("schema '%s' is not installed", schema.c_str()));
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* found = source ? g_settings_schema_source_lookup(source, schema.c_str(), TRUE) : nullptr;
  bool has_key = found && !key.empty() && g_settings_schema_has_key(found, key.c_str());
  // Released before the error is raised, since raising leaves the function and would leak the
  // reference.
  if (found) g_settings_schema_unref(found);
  if (!has_key)
    ConfigurationError::domain().raise(
        ConfigurationError::ENGINE_ERROR,
        Halcyra::format("schema '%s' does not define key '%s'", schema.c_str(), key.c_str()));
}

// Typed reads and writes on one (schema, key) pair, each after the key check.

int32_t GSettingsConfigurationEngine::get_int_property(ConfigurableProperty p) {
  const Location& at = location(p);
  check_key_valid(at.schema, at.key);
  return g_settings_get_int(open(at.schema).get(), at.key.c_str());
}

// The order matters in this and the other property setters. The check may raise, so it comes
// before the mark, which would otherwise stay set and silence outside changes to that property.
// The announcement comes last, when a listener can already read the new value.
void GSettingsConfigurationEngine::set_int_property(ConfigurableProperty p, int32_t value) {
  const Location& at = location(p);
  check_key_valid(at.schema, at.key);
  if (outside_) outside_->storing(p);
  g_settings_set_int(open(at.schema).get(), at.key.c_str(), value);
  notify_stored(p);
}

std::optional<std::string> GSettingsConfigurationEngine::get_string_property(ConfigurableProperty p) {
  const Location& at = location(p);
  // The background colour name has no key: it reads as no value.
  if (at.key.empty()) return std::nullopt;
  check_key_valid(at.schema, at.key);
  gchar* raw = g_settings_get_string(open(at.schema).get(), at.key.c_str());
  // Copied into a std::string so that GLib's buffer can be freed at once, before any of the
  // returns below.
  std::string text = raw ? raw : "";
  g_free(raw);
  if (p == ConfigurableProperty::DESKTOP_BACKGROUND_FILE) {
    // Stored as the URI the setter made; the first seven characters are its "file://".
    if (text.size() <= 6) return std::nullopt;
    return text.substr(7);
  }
  return text;
}

void GSettingsConfigurationEngine::set_string_property(ConfigurableProperty p, const std::string& value) {
  const Location& at = location(p);
  if (!at.key.empty()) {
    check_key_valid(at.schema, at.key);
    const std::string stored =
        p == ConfigurableProperty::DESKTOP_BACKGROUND_FILE ? FILE_URI_PREFIX + value : value;
    if (outside_) outside_->storing(p);
    g_settings_set_string(open(at.schema).get(), at.key.c_str(), stored.c_str());
  }
  // Announced even when nothing is stored (the background colour name): the colours follow it.
  notify_stored(p);
}

bool GSettingsConfigurationEngine::get_bool_property(ConfigurableProperty p) {
  const Location& at = location(p);
  check_key_valid(at.schema, at.key);
  return g_settings_get_boolean(open(at.schema).get(), at.key.c_str());
}

void GSettingsConfigurationEngine::set_bool_property(ConfigurableProperty p, bool value) {
  const Location& at = location(p);
  check_key_valid(at.schema, at.key);
  if (outside_) outside_->storing(p);
  g_settings_set_boolean(open(at.schema).get(), at.key.c_str(), value);
  notify_stored(p);
}

double GSettingsConfigurationEngine::get_double_property(ConfigurableProperty p) {
  const Location& at = location(p);
  check_key_valid(at.schema, at.key);
  return g_settings_get_double(open(at.schema).get(), at.key.c_str());
}

void GSettingsConfigurationEngine::set_double_property(ConfigurableProperty p, double value) {
  const Location& at = location(p);
  check_key_valid(at.schema, at.key);
  if (outside_) outside_->storing(p);
  g_settings_set_double(open(at.schema).get(), at.key.c_str(), value);
  notify_stored(p);
}

// Slashes become dashes and white space at both ends is dropped, while dots stay for the callers
// to handle: " a/b.c " gives "a-b.c". An id of nothing but white space gives an empty string,
// which both callers turn into "default".
std::string GSettingsConfigurationEngine::clean_plugin_id(const std::string& id) {
  std::string cleaned = replace_all(id, "/", "-");
  const char* space = " \t\n\r\f\v";
  const size_t first = cleaned.find_first_not_of(space);
  if (first == std::string::npos) return "";
  return cleaned.substr(first, cleaned.find_last_not_of(space) - first + 1);
}

std::string GSettingsConfigurationEngine::make_plugin_schema_name(const std::string& domain,
                                                                  const std::string& id) {
  std::string cleaned = clean_plugin_id(id);
  if (cleaned.empty()) cleaned = "default";
  // Dots in the id become dashes, so the id adds exactly one part to the schema name: domain
  // "sharing" and id "a/b.c" give "org.halcyra.photos.sharing.a-b-c". The domain goes in
  // unchanged.
  return Halcyra::format("org.halcyra.photos.%s.%s", domain.c_str(), replace_all(cleaned, ".", "-").c_str());
}

// Plug-ins may name keys with underscores, which GSettings key names can't contain.
std::string GSettingsConfigurationEngine::make_gsettings_key(const std::string& key) {
  return replace_all(key, "_", "-");
}

std::string GSettingsConfigurationEngine::get_plugin_enable_disable_name(const std::string& id) {
  std::string cleaned = clean_plugin_id(id);
  if (cleaned.empty()) cleaned = "default";
  // The program's prefix has to go before the dots are changed, or it would no longer match.
  // "org.halcyra.photos.publishing.facebook" becomes "publishing.facebook", then
  // "publishing-facebook".
  return replace_all(replace_all(cleaned, "org.halcyra.photos.", ""), ".", "-");
}

// A plug-in key's typed access after the key check; a failure is logged and gives `fallback`.
template <class T, class Access>
T GSettingsConfigurationEngine::on_plugin_key(const std::string& domain, const std::string& id,
                                              const std::string& key, T fallback, Access access) {
  // T follows from the fallback: the setters pass false, so their access must give a bool, which
  // they ignore. Only Glib::Error is caught, the kind the key check raises; because the check is
  // inside the try block, a plug-in whose schema is absent gets its default and the program goes
  // on.
  const std::string schema = make_plugin_schema_name(domain, id), name = make_gsettings_key(key);
  try {
    check_key_valid(schema, name);
    return access(open(schema).get(), name.c_str());
  } catch (const Glib::Error& error) {
    log_plugin_error(error);
    return fallback;
  }
}

bool GSettingsConfigurationEngine::get_plugin_bool(const std::string& domain, const std::string& id,
                                                   const std::string& key, bool def) {
  return on_plugin_key(domain, id, key, def,
                       [](GSettings* s, const char* k) -> bool { return g_settings_get_boolean(s, k); });
}

// Plug-in setters don't call notify_stored, since their keys are no ConfigurableProperty and
// listeners would have nothing to be told.
void GSettingsConfigurationEngine::set_plugin_bool(const std::string& domain, const std::string& id,
                                                   const std::string& key, bool value) {
  on_plugin_key(domain, id, key, false,
                [value](GSettings* s, const char* k) { return g_settings_set_boolean(s, k, value) != 0; });
}

double GSettingsConfigurationEngine::get_plugin_double(const std::string& domain, const std::string& id,
                                                       const std::string& key, double def) {
  return on_plugin_key(domain, id, key, def,
                       [](GSettings* s, const char* k) { return g_settings_get_double(s, k); });
}

void GSettingsConfigurationEngine::set_plugin_double(const std::string& domain, const std::string& id,
                                                     const std::string& key, double value) {
  on_plugin_key(domain, id, key, false,
                [value](GSettings* s, const char* k) { return g_settings_set_double(s, k, value) != 0; });
}

int32_t GSettingsConfigurationEngine::get_plugin_int(const std::string& domain, const std::string& id,
                                                     const std::string& key, int32_t def) {
  return on_plugin_key(domain, id, key, def,
                       [](GSettings* s, const char* k) { return g_settings_get_int(s, k); });
}

void GSettingsConfigurationEngine::set_plugin_int(const std::string& domain, const std::string& id,
                                                  const std::string& key, int32_t value) {
  on_plugin_key(domain, id, key, false,
                [value](GSettings* s, const char* k) { return g_settings_set_int(s, k, value) != 0; });
}

// A stored empty text comes back as an empty string. Only a failed access returns the default,
// which may itself be no value.
std::optional<std::string> GSettingsConfigurationEngine::get_plugin_string(
    const std::string& domain, const std::string& id, const std::string& key,
    const std::optional<std::string>& def) {
  return on_plugin_key(domain, id, key, def, [](GSettings* s, const char* k) -> std::optional<std::string> {
    gchar* raw = g_settings_get_string(s, k);
    std::string text = raw ? raw : "";
    g_free(raw);
    return text;
  });
}

void GSettingsConfigurationEngine::set_plugin_string(const std::string& domain, const std::string& id,
                                                     const std::string& key, const std::string& value) {
  on_plugin_key(domain, id, key, false, [&value](GSettings* s, const char* k) {
    return g_settings_set_string(s, k, value.c_str()) != 0;
  });
}

// After the reset, a read gives the default from the schema, not the one the caller passes.
// g_settings_reset returns nothing, so the access supplies the bool that the helper needs.
void GSettingsConfigurationEngine::unset_plugin_key(const std::string& domain, const std::string& id,
                                                    const std::string& key) {
  on_plugin_key(domain, id, key, false, [](GSettings* s, const char* k) {
    g_settings_reset(s, k);
    return true;
  });
}

// UNKNOWN means that the switch could not be read, for instance because the schema has no key for
// this plug-in, and lets the caller tell that from a plug-in switched off.
FuzzyPropertyState GSettingsConfigurationEngine::is_plugin_enabled(const std::string& id) {
  const std::string name = get_plugin_enable_disable_name(id);
  try {
    check_key_valid(PLUGINS_ENABLE_DISABLE, name);
    return g_settings_get_boolean(open(PLUGINS_ENABLE_DISABLE).get(), name.c_str())
               ? FuzzyPropertyState::ENABLED
               : FuzzyPropertyState::DISABLED;
  } catch (const Glib::Error& error) {
    log_plugin_error(error);
    return FuzzyPropertyState::UNKNOWN;
  }
}

// A failure is only logged, so the caller gets no sign that the switch was not stored.
void GSettingsConfigurationEngine::set_plugin_enabled(const std::string& id, bool enabled) {
  const std::string name = get_plugin_enable_disable_name(id);
  try {
    check_key_valid(PLUGINS_ENABLE_DISABLE, name);
    g_settings_set_boolean(open(PLUGINS_ENABLE_DISABLE).get(), name.c_str(), enabled);
  } catch (const Glib::Error& error) {
    log_plugin_error(error);
  }
}
