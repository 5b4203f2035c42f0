// The playback back-end interface: dispatchers and signals; the player implements it.
#include "sonque-pipeline.h"

#include <initializer_list>

// Defines an interface whose public functions pass each call to the matching slot of the object's
// interface table. Two macros generate these functions, which check self for null, look up the
// table and call the slot if it is filled. News travels the other way through four signals,
// registered when the interface is first set up.
G_DEFINE_INTERFACE(SonquePlayback, sonque_playback, G_TYPE_OBJECT)

static void sonque_playback_default_init(SonquePlaybackInterface* iface) {
  const GType type = G_TYPE_FROM_INTERFACE(iface);
  // GLib treats "_" and "-" in signal names alike, so handlers may connect with either spelling.
  for (const char* name : {"end_of_stream", "media_not_found", "error_occured"})
    g_signal_new(name, type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
  g_signal_new("current_position_update", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE,
               1, G_TYPE_INT64);
}

// A slot the back-end left empty answers the neutral value.
#define DISPATCH(ret, fallback, name, params, args)                       \
  ret sonque_playback_##name params {                                     \
    g_return_val_if_fail(self != NULL, fallback);                         \
    SonquePlaybackInterface* iface = SONQUE_PLAYBACK_GET_INTERFACE(self); \
    return iface->name ? iface->name args : fallback;                     \
  }
// Separate from DISPATCH because a void function has no fallback to return; an empty slot makes
// the call do nothing.
#define DISPATCH_VOID(name, params, args)                                 \
  void sonque_playback_##name params {                                    \
    g_return_if_fail(self != NULL);                                       \
    SonquePlaybackInterface* iface = SONQUE_PLAYBACK_GET_INTERFACE(self); \
    if (iface->name) iface->name args;                                    \
  }

// The fallback serves both a null self and an empty slot, so a caller of get_volume cannot tell
// the 0.0 of a missing slot from a volume of zero.
DISPATCH(GPtrArray*, nullptr, get_supported_uri, (SonquePlayback * self), (self))
DISPATCH_VOID(play, (SonquePlayback * self), (self))
DISPATCH_VOID(pause, (SonquePlayback * self), (self))
DISPATCH_VOID(set_state, (SonquePlayback * self, GstState s), (self, s))
DISPATCH_VOID(set_media, (SonquePlayback * self, SonqueMedia* m), (self, m))
DISPATCH_VOID(set_position, (SonquePlayback * self, gint64 pos), (self, pos))
DISPATCH(gint64, 0, get_position, (SonquePlayback * self), (self))
DISPATCH(gint64, 0, get_duration, (SonquePlayback * self), (self))
DISPATCH_VOID(set_volume, (SonquePlayback * self, gdouble val), (self, val))
DISPATCH(gdouble, 0.0, get_volume, (SonquePlayback * self), (self))
DISPATCH(gboolean, FALSE, update_position, (SonquePlayback * self), (self))
DISPATCH_VOID(enable_equalizer, (SonquePlayback * self), (self))
DISPATCH_VOID(disable_equalizer, (SonquePlayback * self), (self))
DISPATCH_VOID(set_equalizer_gain, (SonquePlayback * self, gint index, gint val), (self, index, val))
