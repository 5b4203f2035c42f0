#pragma once
/* Sound output on GStreamer 1.0.
 *
 * SonqueEqualizer wraps the "equalizer-10bands" element (`element` is NULL when that plug-in is not
 * installed) with its ten bands set up, maps preset gains to decibels and owns the built-in presets.
 *
 * SonquePipeline is a ready-made playback graph: a "playbin" whose audio sink is a bin holding
 * tee -> queue -> audioconvert -> preamp ("volume") -> equalizer -> audioconvert -> autoaudiosink, or
 * tee -> queue -> autoaudiosink without the equalizer plug-in. Each public field holds one reference;
 * convert_in, convert_out and preamp are NULL without the equalizer. The library never changes the
 * graph's state or watches its bus: that is the player's work.
 *
 * SonquePlayback is the interface of a player's playback back-end. Signals (run last):
 * "end_of_stream", "current_position_update" (gint64), "media_not_found", "error_occured". */
#include <gst/gst.h>

#include "sonque-equalizer-preset.h"
#include "sonque-types.h"

G_BEGIN_DECLS

#define SONQUE_TYPE_EQUALIZER (sonque_equalizer_get_type())
#define SONQUE_EQUALIZER(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), SONQUE_TYPE_EQUALIZER, SonqueEqualizer))
#define SONQUE_IS_EQUALIZER(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), SONQUE_TYPE_EQUALIZER))

struct _SonqueEqualizer {
  GObject parent_instance;
  gpointer priv;
  GstElement* element;
};

struct _SonqueEqualizerClass {
  GObjectClass parent_class;
};

SONQUE_API GType sonque_equalizer_get_type(void) G_GNUC_CONST;
SONQUE_API SonqueEqualizer* sonque_equalizer_new(void);
SONQUE_API SonqueEqualizer* sonque_equalizer_construct(GType object_type);
/* Sets band `index` (0 to 9) to `gain` preset units: x 0.24 dB below zero, x 0.12 dB from zero up. */
SONQUE_API void sonque_equalizer_setGain(SonqueEqualizer* self, gint index, gdouble gain);
/* The eighteen built-in presets, made once: a new reference to a read-only array of
 * SonqueEqualizerPreset (g_ptr_array_unref it; do not change it). */
SONQUE_API GPtrArray* sonque_equalizer_get_default_presets(void);

#define SONQUE_TYPE_PIPELINE (sonque_pipeline_get_type())
#define SONQUE_PIPELINE(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), SONQUE_TYPE_PIPELINE, SonquePipeline))
#define SONQUE_IS_PIPELINE(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), SONQUE_TYPE_PIPELINE))

struct _SonquePipeline {
  GObject parent_instance;
  gpointer priv;
  GstPipeline* pipeline;
  SonqueEqualizer* equalizer;
  GstBus* bus;
  GstPad* tee_pad;
  GstElement* audio_sink;
  GstElement* queue;
  GstElement* convert_in;
  GstElement* convert_out;
  GstElement* playbin;
  GstElement* tee;
  GstBin* audio_bin;
  GstElement* preamp;
};

struct _SonquePipelineClass {
  GObjectClass parent_class;
};

SONQUE_API GType sonque_pipeline_get_type(void) G_GNUC_CONST;
/* Initialises GStreamer when the caller has not. NULL (with a critical) when a core element is missing. */
SONQUE_API SonquePipeline* sonque_pipeline_new(void);
SONQUE_API SonquePipeline* sonque_pipeline_construct(GType object_type);
/* Put the equalizer chain into the sound path, or take it out; no-ops without the equalizer. */
SONQUE_API void sonque_pipeline_enableEqualizer(SonquePipeline* self);
SONQUE_API void sonque_pipeline_disableEqualizer(SonquePipeline* self);

#define SONQUE_TYPE_PLAYBACK (sonque_playback_get_type())
#define SONQUE_PLAYBACK(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), SONQUE_TYPE_PLAYBACK, SonquePlayback))
#define SONQUE_IS_PLAYBACK(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), SONQUE_TYPE_PLAYBACK))
#define SONQUE_PLAYBACK_GET_INTERFACE(obj) \
  (G_TYPE_INSTANCE_GET_INTERFACE((obj), SONQUE_TYPE_PLAYBACK, SonquePlaybackInterface))

struct _SonquePlaybackInterface {
  GTypeInterface parent_iface;
  /* The URI schemes the back-end plays: a new reference to an array of strings. */
  GPtrArray* (*get_supported_uri)(SonquePlayback* self);
  void (*play)(SonquePlayback* self);
  void (*pause)(SonquePlayback* self);
  void (*set_state)(SonquePlayback* self, GstState s);
  void (*set_media)(SonquePlayback* self, SonqueMedia* m);
  void (*set_position)(SonquePlayback* self, gint64 pos);
  gint64 (*get_position)(SonquePlayback* self);
  gint64 (*get_duration)(SonquePlayback* self);
  void (*set_volume)(SonquePlayback* self, gdouble val);
  gdouble (*get_volume)(SonquePlayback* self);
  gboolean (*update_position)(SonquePlayback* self);
  void (*enable_equalizer)(SonquePlayback* self);
  void (*disable_equalizer)(SonquePlayback* self);
  void (*set_equalizer_gain)(SonquePlayback* self, gint index, gint val);
};

SONQUE_API GType sonque_playback_get_type(void) G_GNUC_CONST;
SONQUE_API GPtrArray* sonque_playback_get_supported_uri(SonquePlayback* self);
SONQUE_API void sonque_playback_play(SonquePlayback* self);
SONQUE_API void sonque_playback_pause(SonquePlayback* self);
SONQUE_API void sonque_playback_set_state(SonquePlayback* self, GstState s);
SONQUE_API void sonque_playback_set_media(SonquePlayback* self, SonqueMedia* m);
SONQUE_API void sonque_playback_set_position(SonquePlayback* self, gint64 pos);
SONQUE_API gint64 sonque_playback_get_position(SonquePlayback* self);
SONQUE_API gint64 sonque_playback_get_duration(SonquePlayback* self);
SONQUE_API void sonque_playback_set_volume(SonquePlayback* self, gdouble val);
SONQUE_API gdouble sonque_playback_get_volume(SonquePlayback* self);
SONQUE_API gboolean sonque_playback_update_position(SonquePlayback* self);
SONQUE_API void sonque_playback_enable_equalizer(SonquePlayback* self);
SONQUE_API void sonque_playback_disable_equalizer(SonquePlayback* self);
SONQUE_API void sonque_playback_set_equalizer_gain(SonquePlayback* self, gint index, gint val);

G_DEFINE_AUTOPTR_CLEANUP_FUNC(SonqueEqualizer, g_object_unref)
G_DEFINE_AUTOPTR_CLEANUP_FUNC(SonquePipeline, g_object_unref)

G_END_DECLS
