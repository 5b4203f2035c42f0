// The three settings objects: every property mirrors the schema key of the same name.
#include "sonque-settings.h"

#include <gio/gio.h>

#include <set>
#include <string>
#include <vector>

#include "boundary.h"

namespace {

// A new kind needs more than an enumerator: value_type, read_key, write_key and install each need
// a case, and the ACCESS_ and DISPATCH_ACCESS_ macros need a version, because the key lists paste
// this same word into those macro names. key_matches needs its own case only when the property's
// own comparison is not good enough.
enum class Kind { BOOL, INT, INT64, STRING, STRV, ENUM };

// One row of a key table. The name serves both as the schema key and as the property name, so the
// two cannot drift apart.
struct KeySpec {
  const char* name;
  Kind kind;
  // Null except for Kind::ENUM, where value_type and install call it without a check.
  GType (*enum_type)();
};

// The property values and the settings they mirror; `priv` of each settings object.
struct Store {
  // Stays null from init_store until attach; in that window set_value changes only the stored
  // value. The store owns this reference and finalize_store gives it back.
  GSettings* settings = nullptr;
  // Parallel to ClassInfo::keys: values[i] belongs to keys[i] and to property id i + 1. The size
  // is fixed in init_store, so pointers to the elements hold for the life of the object.
  std::vector<GValue> values;
};

// What the shared functions need to know about one settings class. The first three fields are
// constants; install fills in the other two when the class is initialised.
struct ClassInfo {
  const char* schema_id;
  const KeySpec* keys;
  guint n_keys;
  std::vector<GParamSpec*> pspecs;  // by property id (index + 1)
  guint changed_signal = 0;
};

// Lets the same functions serve all three classes without a switch on type. It relies on `priv`
// sitting directly after the parent in each structure, so a new field has to go behind it.
Store* store_of(GObject* object) {
  // The three instance structures share one layout: the parent, then `priv`.
  return static_cast<Store*>(reinterpret_cast<SonqueSettingsMain*>(object)->priv);
}

GType value_type(const KeySpec& k) {
  switch (k.kind) {
    case Kind::BOOL:
      return G_TYPE_BOOLEAN;
    case Kind::INT:
      return G_TYPE_INT;
    case Kind::INT64:
      return G_TYPE_INT64;
    case Kind::STRING:
      return G_TYPE_STRING;
    case Kind::STRV:
      return G_TYPE_STRV;
    case Kind::ENUM:
      return k.enum_type();
  }
  // Reached only if a kind falls outside the enumerators, since the switch returns for each of
  // them.
  return G_TYPE_INVALID;
}

// `out` must already be initialised to value_type(k). The key has to exist in the schema with a
// matching type, since GSettings treats anything else as a programming error.
void read_key(GSettings* s, const KeySpec& k, GValue* out) {
  switch (k.kind) {
    case Kind::BOOL:
      g_value_set_boolean(out, g_settings_get_boolean(s, k.name));
      break;
    case Kind::INT:
      g_value_set_int(out, g_settings_get_int(s, k.name));
      break;
    case Kind::INT64:
      g_value_set_int64(out, g_settings_get_int64(s, k.name));
      break;
    case Kind::STRING:
      // GSettings returns a newly allocated string, so the value takes it over; g_value_set_string
      // would duplicate it and leak the original. The string array below is handled the same way.
      g_value_take_string(out, g_settings_get_string(s, k.name));
      break;
    case Kind::STRV:
      g_value_take_boxed(out, g_settings_get_strv(s, k.name));
      break;
    case Kind::ENUM:
      g_value_set_enum(out, g_settings_get_enum(s, k.name));
      break;
  }
}

// The key's form of a value: a NULL string is stored as "", a NULL array as [].
void write_key(GSettings* s, const KeySpec& k, const GValue* v) {
  // An array holding only its terminator, which is the string-array form of [].
  static const gchar* const empty[] = {nullptr};
  switch (k.kind) {
    case Kind::BOOL:
      g_settings_set_boolean(s, k.name, g_value_get_boolean(v));
      break;
    case Kind::INT:
      g_settings_set_int(s, k.name, g_value_get_int(v));
      break;
    case Kind::INT64:
      g_settings_set_int64(s, k.name, g_value_get_int64(v));
      break;
    case Kind::STRING: {
      const gchar* text = g_value_get_string(v);
      g_settings_set_string(s, k.name, text ? text : "");
      break;
    }
    case Kind::STRV: {
      auto* strv = static_cast<const gchar* const*>(g_value_get_boxed(v));
      g_settings_set_strv(s, k.name, strv ? strv : empty);
      break;
    }
    case Kind::ENUM:
      g_settings_set_enum(s, k.name, g_value_get_enum(v));
      break;
  }
}

// Whether the key holds what the property would write (so a change we made ourselves is not news).
bool key_matches(GSettings* s, const KeySpec& k, GParamSpec* pspec, const GValue* v) {
  GValue current = G_VALUE_INIT;
  g_value_init(&current, value_type(k));
  read_key(s, k, &current);
  bool same = false;
  switch (k.kind) {
    case Kind::STRING: {
      const gchar* mine = g_value_get_string(v);
      same = g_strcmp0(g_value_get_string(&current), mine ? mine : "") == 0;
      break;
    }
    // Compared by content because the property's own comparison for boxed types looks only at the
    // pointers, and read_key has just made a fresh array. With that comparison, even our own
    // writes would look like foreign changes.
    case Kind::STRV: {
      auto* a = static_cast<gchar**>(g_value_get_boxed(&current));
      auto* b = static_cast<gchar**>(g_value_get_boxed(v));
      // NULL and an array with no elements are the same thing to the key, so either one matches
      // either one.
      if (!b || !*b)
        same = !a || !*a;
      else
        same = a && g_strv_equal(a, b);
      break;
    }
    default:
      // Booleans, integers and enums have a single form on both sides, so the property's own
      // comparison is enough.
      same = g_param_values_cmp(pspec, &current, v) == 0;
      break;
  }
  // `current` owns the string or array it was given by read_key, so it has to be released after
  // the comparison.
  g_value_unset(&current);
  return same;
}

// The data is found on the object's exact type and is not inherited from a parent type. install
// attaches it during class initialisation, which comes before any instance, so init_store can
// already use it.
ClassInfo* info_of(GObject* object) {
  return static_cast<ClassInfo*>(
      g_type_get_qdata(G_OBJECT_TYPE(object), g_quark_from_static_string("sonque-settings")));
}

// Follows a key changed elsewhere, then reports every change of a key (ours too) as "changed".
void on_changed(GSettings* s, const gchar* key, gpointer user_data) {
  auto* object = static_cast<GObject*>(user_data);
  Sonque::guarded("settings change", [&] {
    ClassInfo* info = info_of(object);
    Store* store = store_of(object);
    for (guint i = 0; i < info->n_keys; ++i) {
      const KeySpec& k = info->keys[i];
      if (g_strcmp0(k.name, key) != 0) continue;
      if (!key_matches(s, k, info->pspecs[i + 1], &store->values[i])) {
        // Resetting clears the content but keeps the type, which read_key needs in order to set
        // the new value.
        g_value_reset(&store->values[i]);
        read_key(s, k, &store->values[i]);
        g_object_notify_by_pspec(object, info->pspecs[i + 1]);
      }
      break;
    }
    // Outside the loop on purpose: a schema key with no row in the table is still reported, though
    // there is no property to update.
    g_signal_emit(object, info->changed_signal, 0, key);
  });
}

// The single path for writes, used by the typed setters and by set_property. `value` must already
// have the property's type, and it stays the caller's, because g_value_copy duplicates strings and
// arrays.
void set_value(GObject* object, guint index, const GValue* value) {
  ClassInfo* info = info_of(object);
  Store* store = store_of(object);
  // Stored before the key is written, so that on_changed finds the two equal when it hears of the
  // write. In the other order it would see a difference, read the key back and notify once more.
  g_value_copy(value, &store->values[index]);
  if (store->settings) write_key(store->settings, info->keys[index], value);
  // Sent even when the new value equals the old one; nothing here compares them.
  g_object_notify_by_pspec(object, info->pspecs[index + 1]);
}

void get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  ClassInfo* info = info_of(object);
  // Ids start at 1, so 0 has to be refused as well: id - 1 would wrap around to a huge index.
  if (id == 0 || id > info->n_keys) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    return;
  }
  // The caller's value gets its own copy of a string or array, unlike the typed getters, which
  // return the stored pointer.
  g_value_copy(&store_of(object)->values[id - 1], value);
}

void set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  ClassInfo* info = info_of(object);
  if (id == 0 || id > info->n_keys) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    return;
  }
  GValue copy = G_VALUE_INIT;
  // The copy takes its type from the stored value, so set_value receives exactly the type that
  // write_key will read, even if the incoming value is of a derived type.
  g_value_init(&copy, G_VALUE_TYPE(&store_of(object)->values[id - 1]));
  g_value_copy(value, &copy);
  set_value(object, id - 1, &copy);
  g_value_unset(&copy);
}

// Runs from instance initialisation, before attach. Until the keys are read, the values hold their
// types' zero: 0, FALSE or NULL.
void init_store(GObject* object, gpointer* priv) {
  ClassInfo* info = info_of(object);
  auto* store = new Store;
  store->values.resize(info->n_keys);
  for (guint i = 0; i < info->n_keys; ++i) {
    // g_value_init accepts only a zero-filled GValue, so each element is cleared before it gets
    // its type.
    store->values[i] = G_VALUE_INIT;
    g_value_init(&store->values[i], value_type(info->keys[i]));
  }
  *priv = store;
}

void finalize_store(GObject* object) {
  Store* store = store_of(object);
  if (store->settings) {
    // The handler holds a plain pointer to the object, so it goes before our reference does: if
    // something else kept the GSettings alive, a later change would call on_changed with a
    // finalized object.
    g_signal_handlers_disconnect_by_data(store->settings, object);
    g_object_unref(store->settings);
  }
  // GValue is a plain C structure with no destructor; deleting the vector alone would leak the
  // strings and arrays inside.
  for (GValue& v : store->values) g_value_unset(&v);
  delete store;
}

// The properties, readable and writable, with the full range of their types.
void install(GObjectClass* klass, ClassInfo* info) {
  klass->get_property = get_property;
  klass->set_property = set_property;
  // One slot more than there are keys, because GObject reserves property id 0. The main settings
  // have 15 keys and so get 16 slots, with slot 0 left null.
  info->pspecs.assign(info->n_keys + 1, nullptr);
  const auto flags =
      static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | G_PARAM_EXPLICIT_NOTIFY);
  // The defaults given below only describe the properties. None is a construct property, so they
  // are not applied to a new object; the real starting values come from the schema through attach.
  for (guint i = 0; i < info->n_keys; ++i) {
    const KeySpec& k = info->keys[i];
    GParamSpec* p = nullptr;
    switch (k.kind) {
      case Kind::BOOL:
        p = g_param_spec_boolean(k.name, k.name, k.name, FALSE, flags);
        break;
      case Kind::INT:
        p = g_param_spec_int(k.name, k.name, k.name, G_MININT, G_MAXINT, 0, flags);
        break;
      case Kind::INT64:
        p = g_param_spec_int64(k.name, k.name, k.name, G_MININT64, G_MAXINT64, 0, flags);
        break;
      case Kind::STRING:
        p = g_param_spec_string(k.name, k.name, k.name, nullptr, flags);
        break;
      case Kind::STRV:
        p = g_param_spec_boxed(k.name, k.name, k.name, G_TYPE_STRV, flags);
        break;
      case Kind::ENUM:
        // The default 0 has to be one of the registered values of the enum, or GLib refuses to
        // create the property.
        p = g_param_spec_enum(k.name, k.name, k.name, k.enum_type(), 0, flags);
        break;
    }
    // Kept so that on_changed and set_value can notify without a lookup by name; the class holds
    // the reference.
    info->pspecs[i + 1] = p;
    g_object_class_install_property(klass, i + 1, p);
  }
  info->changed_signal = g_signal_new("changed", G_OBJECT_CLASS_TYPE(klass), G_SIGNAL_RUN_LAST, 0, nullptr,
                                      nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_STRING);
  // Only the pointer is stored, so `info` has to live as long as the type does. The callers pass
  // the static objects defined further down.
  g_type_set_qdata(G_OBJECT_CLASS_TYPE(klass), g_quark_from_static_string("sonque-settings"), info);
}

// Reads every key and follows later changes.
void attach(GObject* object) {
  ClassInfo* info = info_of(object);
  Store* store = store_of(object);
  // GLib aborts the program if no schema with this id is installed.
  store->settings = g_settings_new(info->schema_id);
  for (guint i = 0; i < info->n_keys; ++i) {
    // The values are replaced silently: nobody but get_default has the object yet, so no
    // notification is sent for the first read.
    g_value_reset(&store->values[i]);
    read_key(store->settings, info->keys[i], &store->values[i]);
  }
  // The object is passed without taking a reference, and finalize_store finds this handler again
  // by that same pointer.
  g_signal_connect(store->settings, "changed", G_CALLBACK(on_changed), object);
}

}  // namespace

// ---- enumerations ----

#define SONQUE_ENUM_TYPE(fn, Name, ...)                                                       \
  GType fn(void) {                                                                            \
    static gsize type = 0;                                                                    \
    if (g_once_init_enter(&type)) {                                                           \
      static const GEnumValue values[] = {__VA_ARGS__, {0, nullptr, nullptr}};                \
      g_once_init_leave(&type, g_enum_register_static(g_intern_static_string(Name), values)); \
    }                                                                                         \
    return type;                                                                              \
  }

// Each getter registers its type on the first call, guarded so that threads racing to it register
// it once. The value array is static because GLib keeps the pointer rather than a copy, and the
// zero entry added by the macro marks its end.
SONQUE_ENUM_TYPE(sonque_settings_shuffle_get_type, "SonqueSettingsShuffle",
                 {SONQUE_SETTINGS_SHUFFLE_OFF, "SONQUE_SETTINGS_SHUFFLE_OFF", "off"},
                 {SONQUE_SETTINGS_SHUFFLE_ALL, "SONQUE_SETTINGS_SHUFFLE_ALL", "all"})
SONQUE_ENUM_TYPE(sonque_settings_repeat_get_type, "SonqueSettingsRepeat",
                 {SONQUE_SETTINGS_REPEAT_OFF, "SONQUE_SETTINGS_REPEAT_OFF", "off"},
                 {SONQUE_SETTINGS_REPEAT_MEDIA, "SONQUE_SETTINGS_REPEAT_MEDIA", "media"},
                 {SONQUE_SETTINGS_REPEAT_ALBUM, "SONQUE_SETTINGS_REPEAT_ALBUM", "album"},
                 {SONQUE_SETTINGS_REPEAT_ARTIST, "SONQUE_SETTINGS_REPEAT_ARTIST", "artist"},
                 {SONQUE_SETTINGS_REPEAT_ALL, "SONQUE_SETTINGS_REPEAT_ALL", "all"})
SONQUE_ENUM_TYPE(sonque_settings_window_state_get_type, "SonqueSettingsWindowState",
                 {SONQUE_SETTINGS_WINDOW_STATE_NORMAL, "SONQUE_SETTINGS_WINDOW_STATE_NORMAL", "normal"},
                 {SONQUE_SETTINGS_WINDOW_STATE_MAXIMIZED, "SONQUE_SETTINGS_WINDOW_STATE_MAXIMIZED",
                  "maximized"},
                 {SONQUE_SETTINGS_WINDOW_STATE_FULLSCREEN, "SONQUE_SETTINGS_WINDOW_STATE_FULLSCREEN",
                  "fullscreen"})

// ---- key tables: (cname, "key", kind, C type, enum type getter) ----

#define SAVED_STATE_KEYS(X)                                                                               \
  X(window_width, "window-width", INT, gint, nullptr)                                                     \
  X(window_height, "window-height", INT, gint, nullptr)                                                   \
  X(window_state, "window-state", ENUM, SonqueSettingsWindowState, sonque_settings_window_state_get_type) \
  X(sidebar_width, "sidebar-width", INT, gint, nullptr)                                                   \
  X(more_width, "more-width", INT, gint, nullptr)                                                         \
  X(more_visible, "more-visible", BOOL, gboolean, nullptr)                                                \
  X(view_mode, "view-mode", INT, gint, nullptr)                                                           \
  X(column_browser_width, "column-browser-width", INT, gint, nullptr)                                     \
  X(column_browser_height, "column-browser-height", INT, gint, nullptr)                                   \
  X(column_browser_enabled, "column-browser-enabled", BOOL, gboolean, nullptr)                            \
  X(show_album_art_in_list_view, "show-album-art-in-list-view", BOOL, gboolean, nullptr)                  \
  X(column_browser_visible_columns, "column-browser-visible-columns", STRV, gchar**, nullptr)             \
  X(column_browser_position, "column-browser-position", INT, gint, nullptr)

#define MAIN_KEYS(X)                                                                             \
  X(music_mount_name, "music-mount-name", STRING, const gchar*, nullptr)                         \
  X(music_folder, "music-folder", STRING, const gchar*, nullptr)                                 \
  X(update_folder_hierarchy, "update-folder-hierarchy", BOOL, gboolean, nullptr)                 \
  X(write_metadata_to_file, "write-metadata-to-file", BOOL, gboolean, nullptr)                   \
  X(copy_imported_music, "copy-imported-music", BOOL, gboolean, nullptr)                         \
  X(close_while_playing, "close-while-playing", BOOL, gboolean, nullptr)                         \
  X(last_media_playing, "last-media-playing", INT64, gint64, nullptr)                            \
  X(last_playlist_playing, "last-playlist-playing", STRING, const gchar*, nullptr)               \
  X(last_media_position, "last-media-position", INT, gint, nullptr)                              \
  X(shuffle_mode, "shuffle-mode", ENUM, SonqueSettingsShuffle, sonque_settings_shuffle_get_type) \
  X(repeat_mode, "repeat-mode", ENUM, SonqueSettingsRepeat, sonque_settings_repeat_get_type)     \
  X(search_string, "search-string", STRING, const gchar*, nullptr)                               \
  X(path_string, "path-string", STRING, const gchar*, nullptr)                                   \
  X(plugins_disabled, "plugins-disabled", STRV, gchar**, nullptr)                                \
  X(minimize_while_playing_shells, "minimize-while-playing-shells", STRV, gchar**, nullptr)

#define EQUALIZER_KEYS(X)                                              \
  X(equalizer_enabled, "equalizer-enabled", BOOL, gboolean, nullptr)   \
  X(auto_switch_preset, "auto-switch-preset", BOOL, gboolean, nullptr) \
  X(selected_preset, "selected-preset", STRING, const gchar*, nullptr) \
  X(custom_presets, "custom-presets", STRV, gchar**, nullptr)

// Typed accessors by kind: a getter reads the stored value, a setter stores, writes and notifies.
#define ACCESS_INT(Type, prefix, c, i)                            \
  gint prefix##_get_##c(Type* self) {                             \
    g_return_val_if_fail(self != NULL, 0);                        \
    return g_value_get_int(&store_of(G_OBJECT(self))->values[i]); \
  }                                                               \
  void prefix##_set_##c(Type* self, gint value) {                 \
    g_return_if_fail(self != NULL);                               \
    GValue v = G_VALUE_INIT;                                      \
    g_value_init(&v, G_TYPE_INT);                                 \
    g_value_set_int(&v, value);                                   \
    set_value(G_OBJECT(self), i, &v);                             \
  }
#define ACCESS_INT64(Type, prefix, c, i)                            \
  gint64 prefix##_get_##c(Type* self) {                             \
    g_return_val_if_fail(self != NULL, 0);                          \
    return g_value_get_int64(&store_of(G_OBJECT(self))->values[i]); \
  }                                                                 \
  void prefix##_set_##c(Type* self, gint64 value) {                 \
    g_return_if_fail(self != NULL);                                 \
    GValue v = G_VALUE_INIT;                                        \
    g_value_init(&v, G_TYPE_INT64);                                 \
    g_value_set_int64(&v, value);                                   \
    set_value(G_OBJECT(self), i, &v);                               \
  }
#define ACCESS_BOOL(Type, prefix, c, i)                               \
  gboolean prefix##_get_##c(Type* self) {                             \
    g_return_val_if_fail(self != NULL, FALSE);                        \
    return g_value_get_boolean(&store_of(G_OBJECT(self))->values[i]); \
  }                                                                   \
  void prefix##_set_##c(Type* self, gboolean value) {                 \
    g_return_if_fail(self != NULL);                                   \
    GValue v = G_VALUE_INIT;                                          \
    g_value_init(&v, G_TYPE_BOOLEAN);                                 \
    g_value_set_boolean(&v, value);                                   \
    set_value(G_OBJECT(self), i, &v);                                 \
  }
#define ACCESS_STRING(Type, prefix, c, i)                            \
  const gchar* prefix##_get_##c(Type* self) {                        \
    g_return_val_if_fail(self != NULL, nullptr);                     \
    return g_value_get_string(&store_of(G_OBJECT(self))->values[i]); \
  }                                                                  \
  void prefix##_set_##c(Type* self, const gchar* value) {            \
    g_return_if_fail(self != NULL);                                  \
    GValue v = G_VALUE_INIT;                                         \
    g_value_init(&v, G_TYPE_STRING);                                 \
    g_value_set_string(&v, value);                                   \
    set_value(G_OBJECT(self), i, &v);                                \
    g_value_unset(&v);                                               \
  }
#define ACCESS_STRV(Type, prefix, c, i)                                                         \
  gchar** prefix##_get_##c(Type* self, gint* result_length) {                                   \
    g_return_val_if_fail(self != NULL, nullptr);                                                \
    auto* strv = static_cast<gchar**>(g_value_get_boxed(&store_of(G_OBJECT(self))->values[i])); \
    if (result_length) *result_length = strv ? static_cast<gint>(g_strv_length(strv)) : 0;      \
    return strv;                                                                                \
  }                                                                                             \
  void prefix##_set_##c(Type* self, gchar** value, gint value_length) {                         \
    g_return_if_fail(self != NULL);                                                             \
    GValue v = G_VALUE_INIT;                                                                    \
    g_value_init(&v, G_TYPE_STRV);                                                              \
    g_value_take_boxed(&v, copy_strv(value, value_length));                                     \
    set_value(G_OBJECT(self), i, &v);                                                           \
    g_value_unset(&v);                                                                          \
  }
#define ACCESS_ENUM(Type, prefix, c, i, EnumType, enum_get_type)                          \
  EnumType prefix##_get_##c(Type* self) {                                                 \
    g_return_val_if_fail(self != NULL, static_cast<EnumType>(0));                         \
    return static_cast<EnumType>(g_value_get_enum(&store_of(G_OBJECT(self))->values[i])); \
  }                                                                                       \
  void prefix##_set_##c(Type* self, EnumType value) {                                     \
    g_return_if_fail(self != NULL);                                                       \
    GValue v = G_VALUE_INIT;                                                              \
    g_value_init(&v, enum_get_type());                                                    \
    g_value_set_enum(&v, value);                                                          \
    set_value(G_OBJECT(self), i, &v);                                                     \
  }

namespace {
// An array given with its length (or -1 for NULL-terminated): copied element by element.
gchar** copy_strv(gchar** value, gint length) {
  // NULL stays NULL whatever the length says, and write_key later stores it as [].
  if (!value) return nullptr;
  if (length < 0) return g_strdupv(value);
  // The extra zeroed slot is the terminator: length 2 allocates three slots, the last one NULL.
  // Length 0 gives an empty array, not NULL.
  auto** copy = g_new0(gchar*, length + 1);
  for (gint i = 0; i < length; ++i) copy[i] = g_strdup(value[i]);
  return copy;
}
}  // namespace

// Expanding one list into both an enum and a table keeps them in step: shuffle_mode is the tenth
// row of MAIN_KEYS, so KEY_shuffle_mode is 9, main_keys[9] describes it, and its property id is
// 10. Rows can be moved freely as long as they stay in the list.
#define KEY_INDEX(c, k, kind, T, e) KEY_##c,
#define KEY_SPEC(c, k, kind, T, e) {k, Kind::kind, e},

namespace {
// The N_ name comes after the last key and so equals the number of rows, here 13. The three enums
// share one scope, so the same cname in two lists would not compile.
enum { SAVED_STATE_KEYS(KEY_INDEX) N_SAVED_STATE_KEYS };
enum { MAIN_KEYS(KEY_INDEX) N_MAIN_KEYS };
enum { EQUALIZER_KEYS(KEY_INDEX) N_EQUALIZER_KEYS };
const KeySpec saved_state_keys[] = {SAVED_STATE_KEYS(KEY_SPEC)};
const KeySpec main_keys[] = {MAIN_KEYS(KEY_SPEC)};
const KeySpec equalizer_keys[] = {EQUALIZER_KEYS(KEY_SPEC)};
// Not const, because install fills in pspecs and changed_signal when the class is first
// initialised.
ClassInfo saved_state_info = {"org.halcyra.sonque.saved-state", saved_state_keys, N_SAVED_STATE_KEYS, {}};
ClassInfo main_info = {"org.halcyra.sonque.settings", main_keys, N_MAIN_KEYS, {}};
ClassInfo equalizer_info = {"org.halcyra.sonque.equalizer", equalizer_keys, N_EQUALIZER_KEYS, {}};
}  // namespace

// These give all kinds the same parameters, so a key list can pick one by pasting its kind; only
// ENUM needs the last two. The getters made this way return strings and arrays that still belong
// to the store: callers must not free them, and a later change of the key replaces them.
#define DISPATCH_ACCESS_INT(Type, prefix, c, T, e) ACCESS_INT(Type, prefix, c, KEY_##c)
#define DISPATCH_ACCESS_INT64(Type, prefix, c, T, e) ACCESS_INT64(Type, prefix, c, KEY_##c)
#define DISPATCH_ACCESS_BOOL(Type, prefix, c, T, e) ACCESS_BOOL(Type, prefix, c, KEY_##c)
#define DISPATCH_ACCESS_STRING(Type, prefix, c, T, e) ACCESS_STRING(Type, prefix, c, KEY_##c)
#define DISPATCH_ACCESS_STRV(Type, prefix, c, T, e) ACCESS_STRV(Type, prefix, c, KEY_##c)
#define DISPATCH_ACCESS_ENUM(Type, prefix, c, T, e) ACCESS_ENUM(Type, prefix, c, KEY_##c, T, e)

// One settings class: its type and its single instance, made on first use and kept.
#define SETTINGS_CLASS(Type, prefix, INFO, AFTER_ATTACH)                             \
  G_DEFINE_TYPE(Type, prefix, G_TYPE_OBJECT)                                         \
  static void prefix##_init(Type* self) { init_store(G_OBJECT(self), &self->priv); } \
  static void prefix##_finalize(GObject* object) {                                   \
    finalize_store(object);                                                          \
    G_OBJECT_CLASS(prefix##_parent_class)->finalize(object);                         \
  }                                                                                  \
  static void prefix##_class_init(Type##Class* klass) {                              \
    G_OBJECT_CLASS(klass)->finalize = prefix##_finalize;                             \
    install(G_OBJECT_CLASS(klass), &INFO);                                           \
  }                                                                                  \
  Type* prefix##_get_default(void) {                                                 \
    static Type* instance = nullptr;                                                 \
    if (g_once_init_enter(&instance)) {                                              \
      auto* made = static_cast<Type*>(g_object_new(prefix##_get_type(), nullptr));   \
      attach(G_OBJECT(made));                                                        \
      AFTER_ATTACH(made);                                                            \
      g_once_init_leave(&instance, made);                                            \
    }                                                                                \
    return static_cast<Type*>(g_object_ref(instance));                               \
  }

// Declared ahead because the get_default function expanded below calls it before its definition.
static void main_settings_created(SonqueSettingsMain* self);
#define NOTHING_AFTER(self)

// In get_default the order matters: attach reads the keys, then the follow-up step may inspect and
// change them, and only then is the instance published to other threads. That step must not call
// get_default itself, or it would wait for its own initialisation to end. Each caller receives a
// new reference to release, while the one behind the static pointer is kept.
SETTINGS_CLASS(SonqueSettingsSavedState, sonque_settings_saved_state, saved_state_info, NOTHING_AFTER)
SETTINGS_CLASS(SonqueSettingsMain, sonque_settings_main, main_info, main_settings_created)
SETTINGS_CLASS(SonqueSettingsEqualizer, sonque_settings_equalizer, equalizer_info, NOTHING_AFTER)

#define SAVED_STATE_ACCESS(c, k, kind, T, e) \
  DISPATCH_ACCESS_##kind(SonqueSettingsSavedState, sonque_settings_saved_state, c, T, e)
#define MAIN_ACCESS(c, k, kind, T, e) \
  DISPATCH_ACCESS_##kind(SonqueSettingsMain, sonque_settings_main, c, T, e)
#define EQUALIZER_ACCESS(c, k, kind, T, e) \
  DISPATCH_ACCESS_##kind(SonqueSettingsEqualizer, sonque_settings_equalizer, c, T, e)
SAVED_STATE_KEYS(SAVED_STATE_ACCESS)
MAIN_KEYS(MAIN_ACCESS)
EQUALIZER_KEYS(EQUALIZER_ACCESS)

// An empty music folder means the user's own.
static void main_settings_created(SonqueSettingsMain* self) {
  // Needs the values that attach has read; before that the folder would be NULL and the user's
  // choice would be overwritten.
  const gchar* folder = sonque_settings_main_get_music_folder(self);
  if (folder && *folder) return;
  // May be NULL when no music directory is configured; then "Music" under the home directory is
  // used, such as /home/me/Music. This string belongs to GLib, while `fallback` is ours to free.
  const gchar* music = g_get_user_special_dir(G_USER_DIRECTORY_MUSIC);
  gchar* fallback = music ? nullptr : g_build_filename(g_get_home_dir(), "Music", nullptr);
  // Goes through the normal setter, so the path is saved to the key as well. The next start finds
  // it there and returns early, even if the desktop's music directory has moved since. The setter
  // copies the text, so `fallback` can be freed right after.
  sonque_settings_main_set_music_folder(self, music ? music : fallback);
  g_free(fallback);
}

gboolean sonque_settings_main_privacy_mode_enabled(SonqueSettingsMain* self) {
  g_return_val_if_fail(self != NULL, FALSE);
  // Looked up first because g_settings_new aborts when a schema is not installed, as can happen
  // outside GNOME. TRUE also searches the parent schema sources.
  GSettingsSchema* schema = g_settings_schema_source_lookup(g_settings_schema_source_get_default(),
                                                            "org.gnome.desktop.privacy", TRUE);
  if (!schema) return FALSE;
  GSettings* privacy = g_settings_new_full(schema, nullptr, nullptr);
  // The GSettings object holds its own reference to the schema, so ours can go at once.
  g_settings_schema_unref(schema);
  gboolean remembers = g_settings_get_boolean(privacy, "remember-app-usage") ||
                       g_settings_get_boolean(privacy, "remember-recent-files");
  g_object_unref(privacy);
  return remembers;
}

// Builds a new array on each call, a snapshot that does not follow later changes. The caller owns
// it, and freeing it drops the array's reference to each preset.
GPtrArray* sonque_settings_equalizer_getPresets(SonqueSettingsEqualizer* self) {
  g_return_val_if_fail(self != NULL, nullptr);
  GPtrArray* presets = g_ptr_array_new_with_free_func(g_object_unref);
  Sonque::guarded("sonque_settings_equalizer_getPresets", [&] {
    gint n = 0;
    // Borrowed from the store, so it is not freed here. `n` is 0 when the stored array is NULL,
    // and the result is then an empty array.
    gchar** stored = sonque_settings_equalizer_get_custom_presets(self, &n);
    // Removes duplicates and also sorts by byte value, so the stored order is lost: "b", "a", "b"
    // yields presets for "a" and then "b".
    std::set<std::string> distinct;
    for (gint i = 0; i < n; ++i)
      if (stored[i]) distinct.insert(stored[i]);
    for (const std::string& text : distinct)
      g_ptr_array_add(presets, sonque_equalizer_preset_new_from_string(text.c_str()));
  });
  return presets;
}
