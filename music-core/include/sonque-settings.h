/*
 * Gives the rest of the player typed access to its stored preferences, split into window and view
 * state, general behaviour and playback, and the equalizer. A caller takes the shared object from
 * get_default, reads or sets values through plain C functions, and drops its reference when done.
 * Because each object is shared by the whole process, a value set in one place is what every other
 * holder reads next. Code that must follow a value connects to the property notification or to
 * "changed" instead of reading again and again. The enumerations at the top name the legal values
 * of the settings that are choices.
 */
#pragma once
/* The player's three process-wide settings objects. Each property mirrors the key of the same name
 * in its schema ("org.halcyra.sonque.saved-state", "org.halcyra.sonque.settings",
 * "org.halcyra.sonque.equalizer"): read when the object is made, written when set, and updated with a
 * notification when the key changes elsewhere. After every key change the object emits "changed" with
 * the key's name.
 *
 * get_default makes the single instance on first use and returns a new reference each call. String
 * getters return the object's own copy (NULL when set to NULL, which stores the empty string);
 * string-array getters return the object's own NULL-terminated array and its length. */
#include "sonque-equalizer-preset.h"
#include "sonque-types.h"

G_BEGIN_DECLS

typedef enum { SONQUE_SETTINGS_SHUFFLE_OFF = 0, SONQUE_SETTINGS_SHUFFLE_ALL = 1 } SonqueSettingsShuffle;

/* Kept apart from SonquePlayerRepeat but numbered alike, with artist repeat 3 in both. A value
   crossing between settings and player by a cast keeps its meaning only while both lists agree, so
   change them together. */
typedef enum {
  SONQUE_SETTINGS_REPEAT_OFF = 0,
  SONQUE_SETTINGS_REPEAT_MEDIA = 1,
  SONQUE_SETTINGS_REPEAT_ALBUM = 2,
  SONQUE_SETTINGS_REPEAT_ARTIST = 3,
  SONQUE_SETTINGS_REPEAT_ALL = 4
} SonqueSettingsRepeat;

/* A single choice, not a set of flags: the window is recorded in exactly one state, so compare
   with == and do not combine the values. */
typedef enum {
  SONQUE_SETTINGS_WINDOW_STATE_NORMAL = 0,
  SONQUE_SETTINGS_WINDOW_STATE_MAXIMIZED = 1,
  SONQUE_SETTINGS_WINDOW_STATE_FULLSCREEN = 2
} SonqueSettingsWindowState;

/* Note the word order: the enumerations use SONQUE_SETTINGS_TYPE_ and the objects below use
   SONQUE_TYPE_SETTINGS_. */
#define SONQUE_SETTINGS_TYPE_SHUFFLE (sonque_settings_shuffle_get_type())
#define SONQUE_SETTINGS_TYPE_REPEAT (sonque_settings_repeat_get_type())
#define SONQUE_SETTINGS_TYPE_WINDOW_STATE (sonque_settings_window_state_get_type())
/* G_GNUC_CONST lets the compiler merge repeated calls or drop one whose result is unused. A call
   made only to register the type must therefore use its result, for example with g_type_ensure. */
SONQUE_API GType sonque_settings_shuffle_get_type(void) G_GNUC_CONST;
SONQUE_API GType sonque_settings_repeat_get_type(void) G_GNUC_CONST;
SONQUE_API GType sonque_settings_window_state_get_type(void) G_GNUC_CONST;

#define SONQUE_TYPE_SETTINGS_SAVED_STATE (sonque_settings_saved_state_get_type())
#define SONQUE_SETTINGS_SAVED_STATE(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), SONQUE_TYPE_SETTINGS_SAVED_STATE, SonqueSettingsSavedState))
#define SONQUE_IS_SETTINGS_SAVED_STATE(obj) \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), SONQUE_TYPE_SETTINGS_SAVED_STATE))

struct _SonqueSettingsSavedState {
  GObject parent_instance;
  /* Untyped on purpose of access: the object's data can be reached only through the functions
     below, so its layout may change without touching callers. */
  gpointer priv;
};

/* There is no slot for "changed" here, so listeners attach with g_signal_connect and a subclass
   cannot override a default handler through this structure. */
struct _SonqueSettingsSavedStateClass {
  GObjectClass parent_class;
};

SONQUE_API GType sonque_settings_saved_state_get_type(void) G_GNUC_CONST;
/* Every call adds a reference that the caller must release. Passing the result straight into a
   getter, as in get_window_width(get_default()), loses the pointer and leaks one reference each
   time. */
SONQUE_API SonqueSettingsSavedState* sonque_settings_saved_state_get_default(void);
SONQUE_API gint sonque_settings_saved_state_get_window_width(SonqueSettingsSavedState* self);
/* Setting a value also changes the key, so "changed" follows here too. A handler that answers
   "changed" by setting the same key again needs a guard against looping. */
SONQUE_API void sonque_settings_saved_state_set_window_width(SonqueSettingsSavedState* self, gint value);
SONQUE_API gint sonque_settings_saved_state_get_window_height(SonqueSettingsSavedState* self);
SONQUE_API void sonque_settings_saved_state_set_window_height(SonqueSettingsSavedState* self, gint value);
SONQUE_API SonqueSettingsWindowState
sonque_settings_saved_state_get_window_state(SonqueSettingsSavedState* self);
/* Width, height and state are separate keys: storing the maximized state leaves the recorded width
   and height as they were. */
SONQUE_API void sonque_settings_saved_state_set_window_state(SonqueSettingsSavedState* self,
                                                             SonqueSettingsWindowState value);
SONQUE_API gint sonque_settings_saved_state_get_sidebar_width(SonqueSettingsSavedState* self);
SONQUE_API void sonque_settings_saved_state_set_sidebar_width(SonqueSettingsSavedState* self, gint value);
SONQUE_API gint sonque_settings_saved_state_get_more_width(SonqueSettingsSavedState* self);
SONQUE_API void sonque_settings_saved_state_set_more_width(SonqueSettingsSavedState* self, gint value);
/* Visibility has its own key beside the width, so hiding the pane need not overwrite the width to
   restore later. */
SONQUE_API gboolean sonque_settings_saved_state_get_more_visible(SonqueSettingsSavedState* self);
SONQUE_API void sonque_settings_saved_state_set_more_visible(SonqueSettingsSavedState* self, gboolean value);
/* A plain integer without an enumeration in this header, so the compiler will not catch a number
   that means nothing to the views. */
SONQUE_API gint sonque_settings_saved_state_get_view_mode(SonqueSettingsSavedState* self);
SONQUE_API void sonque_settings_saved_state_set_view_mode(SonqueSettingsSavedState* self, gint value);
SONQUE_API gint sonque_settings_saved_state_get_column_browser_width(SonqueSettingsSavedState* self);
SONQUE_API void sonque_settings_saved_state_set_column_browser_width(SonqueSettingsSavedState* self,
                                                                     gint value);
SONQUE_API gint sonque_settings_saved_state_get_column_browser_height(SonqueSettingsSavedState* self);
SONQUE_API void sonque_settings_saved_state_set_column_browser_height(SonqueSettingsSavedState* self,
                                                                      gint value);
SONQUE_API gboolean sonque_settings_saved_state_get_column_browser_enabled(SonqueSettingsSavedState* self);
SONQUE_API void sonque_settings_saved_state_set_column_browser_enabled(SonqueSettingsSavedState* self,
                                                                       gboolean value);
SONQUE_API gboolean
sonque_settings_saved_state_get_show_album_art_in_list_view(SonqueSettingsSavedState* self);
SONQUE_API void sonque_settings_saved_state_set_show_album_art_in_list_view(SonqueSettingsSavedState* self,
                                                                            gboolean value);
/* The array stays the property of the object: do not free or edit it. Its element count goes to
   result_length, and the terminating NULL is not part of that count. */
SONQUE_API gchar** sonque_settings_saved_state_get_column_browser_visible_columns(
    SonqueSettingsSavedState* self, gint* result_length);
/* Replaces the whole list. To show one more column, build a new array from the old entries plus
   the new one and pass its count, without the closing NULL, as value_length. */
SONQUE_API void sonque_settings_saved_state_set_column_browser_visible_columns(SonqueSettingsSavedState* self,
                                                                               gchar** value,
                                                                               gint value_length);
/* An integer here as well, unlike the window state, so the accepted numbers are not spelled out by
   a type. */
SONQUE_API gint sonque_settings_saved_state_get_column_browser_position(SonqueSettingsSavedState* self);
SONQUE_API void sonque_settings_saved_state_set_column_browser_position(SonqueSettingsSavedState* self,
                                                                        gint value);

#define SONQUE_TYPE_SETTINGS_MAIN (sonque_settings_main_get_type())
#define SONQUE_SETTINGS_MAIN(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), SONQUE_TYPE_SETTINGS_MAIN, SonqueSettingsMain))
#define SONQUE_IS_SETTINGS_MAIN(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), SONQUE_TYPE_SETTINGS_MAIN))

struct _SonqueSettingsMain {
  GObject parent_instance;
  gpointer priv;
};

struct _SonqueSettingsMainClass {
  GObjectClass parent_class;
};

SONQUE_API GType sonque_settings_main_get_type(void) G_GNUC_CONST;
SONQUE_API SonqueSettingsMain* sonque_settings_main_get_default(void);
/* The string belongs to the settings object. Duplicate it with g_strdup if it must outlive the
   next change of the key or the caller's reference. */
SONQUE_API const gchar* sonque_settings_main_get_music_mount_name(SonqueSettingsMain* self);
SONQUE_API void sonque_settings_main_set_music_mount_name(SonqueSettingsMain* self, const gchar* value);
SONQUE_API const gchar* sonque_settings_main_get_music_folder(SonqueSettingsMain* self);
/* After setting NULL the getter gives NULL, but the key holds an empty string, which is what a
   later run reads back. Callers should treat NULL and empty alike. */
SONQUE_API void sonque_settings_main_set_music_folder(SonqueSettingsMain* self, const gchar* value);
SONQUE_API gboolean sonque_settings_main_get_update_folder_hierarchy(SonqueSettingsMain* self);
SONQUE_API void sonque_settings_main_set_update_folder_hierarchy(SonqueSettingsMain* self, gboolean value);
SONQUE_API gboolean sonque_settings_main_get_write_metadata_to_file(SonqueSettingsMain* self);
SONQUE_API void sonque_settings_main_set_write_metadata_to_file(SonqueSettingsMain* self, gboolean value);
SONQUE_API gboolean sonque_settings_main_get_copy_imported_music(SonqueSettingsMain* self);
SONQUE_API void sonque_settings_main_set_copy_imported_music(SonqueSettingsMain* self, gboolean value);
SONQUE_API gboolean sonque_settings_main_get_close_while_playing(SonqueSettingsMain* self);
SONQUE_API void sonque_settings_main_set_close_while_playing(SonqueSettingsMain* self, gboolean value);
/* A 64-bit number, so keep it in a gint64; squeezing it through gint or GINT_TO_POINTER would cut
   off large values. */
SONQUE_API gint64 sonque_settings_main_get_last_media_playing(SonqueSettingsMain* self);
SONQUE_API void sonque_settings_main_set_last_media_playing(SonqueSettingsMain* self, gint64 value);
/* The playlist is remembered as text while the media is remembered as a number, and the two are
   separate keys. Update both when both change, since setting one does not touch the other. */
SONQUE_API const gchar* sonque_settings_main_get_last_playlist_playing(SonqueSettingsMain* self);
SONQUE_API void sonque_settings_main_set_last_playlist_playing(SonqueSettingsMain* self, const gchar* value);
SONQUE_API gint sonque_settings_main_get_last_media_position(SonqueSettingsMain* self);
SONQUE_API void sonque_settings_main_set_last_media_position(SonqueSettingsMain* self, gint value);
/* Returns the settings enumeration, not SonquePlayerShuffle. The numbers agree (off is 0, all is
   1), but the types are registered separately with GType. */
SONQUE_API SonqueSettingsShuffle sonque_settings_main_get_shuffle_mode(SonqueSettingsMain* self);
SONQUE_API void sonque_settings_main_set_shuffle_mode(SonqueSettingsMain* self, SonqueSettingsShuffle value);
SONQUE_API SonqueSettingsRepeat sonque_settings_main_get_repeat_mode(SonqueSettingsMain* self);
SONQUE_API void sonque_settings_main_set_repeat_mode(SonqueSettingsMain* self, SonqueSettingsRepeat value);
SONQUE_API const gchar* sonque_settings_main_get_search_string(SonqueSettingsMain* self);
SONQUE_API void sonque_settings_main_set_search_string(SonqueSettingsMain* self, const gchar* value);
SONQUE_API const gchar* sonque_settings_main_get_path_string(SonqueSettingsMain* self);
SONQUE_API void sonque_settings_main_set_path_string(SonqueSettingsMain* self, const gchar* value);
/* The plug-in manager leaves out the modules named here when it loads the plug-in folder. A
   "changed" handler must compare with the key's spelling, "plugins-disabled" with a dash, and not
   with the underscore used in the function name. */
SONQUE_API gchar** sonque_settings_main_get_plugins_disabled(SonqueSettingsMain* self, gint* result_length);
SONQUE_API void sonque_settings_main_set_plugins_disabled(SonqueSettingsMain* self, gchar** value,
                                                          gint value_length);
SONQUE_API gchar** sonque_settings_main_get_minimize_while_playing_shells(SonqueSettingsMain* self,
                                                                          gint* result_length);
SONQUE_API void sonque_settings_main_set_minimize_while_playing_shells(SonqueSettingsMain* self,
                                                                       gchar** value, gint value_length);

#define SONQUE_TYPE_SETTINGS_EQUALIZER (sonque_settings_equalizer_get_type())
#define SONQUE_SETTINGS_EQUALIZER(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), SONQUE_TYPE_SETTINGS_EQUALIZER, SonqueSettingsEqualizer))
#define SONQUE_IS_SETTINGS_EQUALIZER(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), SONQUE_TYPE_SETTINGS_EQUALIZER))

struct _SonqueSettingsEqualizer {
  GObject parent_instance;
  gpointer priv;
};

struct _SonqueSettingsEqualizerClass {
  GObjectClass parent_class;
};

SONQUE_API GType sonque_settings_equalizer_get_type(void) G_GNUC_CONST;
SONQUE_API SonqueSettingsEqualizer* sonque_settings_equalizer_get_default(void);
SONQUE_API gboolean sonque_settings_equalizer_get_equalizer_enabled(SonqueSettingsEqualizer* self);
SONQUE_API void sonque_settings_equalizer_set_equalizer_enabled(SonqueSettingsEqualizer* self,
                                                                gboolean value);
SONQUE_API gboolean sonque_settings_equalizer_get_auto_switch_preset(SonqueSettingsEqualizer* self);
SONQUE_API void sonque_settings_equalizer_set_auto_switch_preset(SonqueSettingsEqualizer* self,
                                                                 gboolean value);
/* Selecting a preset and storing custom presets are separate keys, so replacing the custom list
   does not by itself alter this selection. */
SONQUE_API const gchar* sonque_settings_equalizer_get_selected_preset(SonqueSettingsEqualizer* self);
SONQUE_API void sonque_settings_equalizer_set_selected_preset(SonqueSettingsEqualizer* self,
                                                              const gchar* value);
/* Gives the presets in their stored text form, duplicates included.
   sonque_settings_equalizer_getPresets builds objects from the same list but keeps one per
   distinct string: three stored strings of which two are equal give two objects. */
SONQUE_API gchar** sonque_settings_equalizer_get_custom_presets(SonqueSettingsEqualizer* self,
                                                                gint* result_length);
/* Overwrites the full stored list, so saving one new preset means passing the existing strings
   together with it; passing the new one alone would drop the others. */
SONQUE_API void sonque_settings_equalizer_set_custom_presets(SonqueSettingsEqualizer* self, gchar** value,
                                                             gint value_length);
/* True when the desktop remembers application usage or recent files. */
SONQUE_API gboolean sonque_settings_main_privacy_mode_enabled(SonqueSettingsMain* self);
/* The custom presets as objects, one per distinct stored string: a new array of new references
 * (g_ptr_array_unref it). */
SONQUE_API GPtrArray* sonque_settings_equalizer_getPresets(SonqueSettingsEqualizer* self);

/* Lets g_autoptr release the reference from get_default when the variable goes out of scope. Do
   not also unref such a variable by hand; use g_steal_pointer to pass the reference on. */
G_DEFINE_AUTOPTR_CLEANUP_FUNC(SonqueSettingsSavedState, g_object_unref)
G_DEFINE_AUTOPTR_CLEANUP_FUNC(SonqueSettingsMain, g_object_unref)
G_DEFINE_AUTOPTR_CLEANUP_FUNC(SonqueSettingsEqualizer, g_object_unref)

G_END_DECLS
