// The player and library-window interfaces: types, signals and dispatchers; the player implements them.
#include "sonque-player.h"

#include "sonque-media.h"
#include "sonque-widgets.h"

// Registers two enum types and two interfaces with GLib, and passes interface calls to the slots
// the implementing object filled. The type functions written by hand register on first use and
// return the cached id afterwards. The player interface gets no signals here, while the library
// window interface gets four from its default init function. The sensitivities update is split in
// the GIO manner into a start with a callback and a finish that takes the result.
GType sonque_player_shuffle_get_type(void) {
  static gsize type = 0;
  // One thread registers while others wait; once type is non-zero the block is skipped. The table
  // is static because GLib keeps a pointer to it, and its zero entry marks the end.
  if (g_once_init_enter(&type)) {
    static const GEnumValue values[] = {{SONQUE_PLAYER_SHUFFLE_OFF, "SONQUE_PLAYER_SHUFFLE_OFF", "off"},
                                        {SONQUE_PLAYER_SHUFFLE_ALL, "SONQUE_PLAYER_SHUFFLE_ALL", "all"},
                                        {0, nullptr, nullptr}};
    g_once_init_leave(&type, g_enum_register_static("SonquePlayerShuffle", values));
  }
  return type;
}

GType sonque_player_repeat_get_type(void) {
  static gsize type = 0;
  if (g_once_init_enter(&type)) {
    // The third string is the nick by which GLib can look a value up, such as "album" for
    // SONQUE_PLAYER_REPEAT_ALBUM.
    static const GEnumValue values[] = {
        {SONQUE_PLAYER_REPEAT_OFF, "SONQUE_PLAYER_REPEAT_OFF", "off"},
        {SONQUE_PLAYER_REPEAT_MEDIA, "SONQUE_PLAYER_REPEAT_MEDIA", "media"},
        {SONQUE_PLAYER_REPEAT_ALBUM, "SONQUE_PLAYER_REPEAT_ALBUM", "album"},
        {SONQUE_PLAYER_REPEAT_ARTIST, "SONQUE_PLAYER_REPEAT_ARTIST", "artist"},
        {SONQUE_PLAYER_REPEAT_ALL, "SONQUE_PLAYER_REPEAT_ALL", "all"},
        {0, nullptr, nullptr}};
    g_once_init_leave(&type, g_enum_register_static("SonquePlayerRepeat", values));
  }
  return type;
}

G_DEFINE_INTERFACE(SonquePlayer, sonque_player, G_TYPE_OBJECT)
static void sonque_player_default_init(SonquePlayerInterface*) {}

void sonque_player_add_playback(SonquePlayer* self, SonquePlayback* p) {
  g_return_if_fail(self != NULL);
  SonquePlayerInterface* iface = SONQUE_PLAYER_GET_INTERFACE(self);
  if (iface->add_playback) iface->add_playback(self, p);
}

static void library_window_default_init(gpointer g_iface, gpointer) {
  const GType type = G_TYPE_FROM_INTERFACE(g_iface);
  g_signal_new("add_preference_page", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 1,
               SONQUE_SETTINGS_WINDOW_TYPE_NOTE_BOOK_PAGE);
  g_signal_new("source_list_added", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 2,
               G_TYPE_OBJECT, G_TYPE_INT);
  g_signal_new("media_half_played", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 1,
               SONQUE_TYPE_MEDIA);
  g_signal_new("update_media_info", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 1,
               SONQUE_TYPE_MEDIA);
}

// Registered by hand: its class structure keeps the name "...Iface", which the define macro cannot make.
GType sonque_library_window_interface_get_type(void) {
  static gsize type = 0;
  if (g_once_init_enter(&type)) {
    // The instance size is 0 and the instance init null because an interface has no instances of
    // its own.
    GType t = g_type_register_static_simple(G_TYPE_INTERFACE, "SonqueLibraryWindowInterface",
                                            sizeof(SonqueLibraryWindowInterfaceIface),
                                            library_window_default_init, 0, nullptr, GTypeFlags(0));
    // Done before g_once_init_leave publishes the id, so no other thread gets the type without its
    // GObject prerequisite.
    g_type_interface_add_prerequisite(t, G_TYPE_OBJECT);
    g_once_init_leave(&type, t);
  }
  return type;
}

void sonque_library_window_interface_update_sensitivities(SonqueLibraryWindowInterface* self,
                                                          GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(self != NULL);
  SonqueLibraryWindowInterfaceIface* iface = SONQUE_LIBRARY_WINDOW_INTERFACE_GET_INTERFACE(self);
  // With an empty slot the callback is not called either, so a caller must not wait for it.
  if (iface->update_sensitivities) iface->update_sensitivities(self, callback, user_data);
}

void sonque_library_window_interface_update_sensitivities_finish(SonqueLibraryWindowInterface* self,
                                                                 GAsyncResult* res) {
  g_return_if_fail(self != NULL);
  SonqueLibraryWindowInterfaceIface* iface = SONQUE_LIBRARY_WINDOW_INTERFACE_GET_INTERFACE(self);
  if (iface->update_sensitivities_finish) iface->update_sensitivities_finish(self, res);
}
