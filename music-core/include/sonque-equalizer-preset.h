#pragma once
/* SonqueEqualizerPreset: a named setting of the ten-band equalizer, and its text form
 * "Name/g0/g1/.../g9" in which the user's own presets are stored.
 *
 * `gains` holds the band gains, band 0 (lowest frequency) first, in the equalizer's gain units. A
 * preset made by a constructor holds ten gains; one read from a text with fewer numbers is padded
 * with 0 to ten, one with more keeps them all (the text form writes only the first ten). */
#include "sonque-types.h"

G_BEGIN_DECLS

#define SONQUE_EQUALIZER_PRESET_BANDS 10

#define SONQUE_TYPE_EQUALIZER_PRESET (sonque_equalizer_preset_get_type())
#define SONQUE_EQUALIZER_PRESET(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), SONQUE_TYPE_EQUALIZER_PRESET, SonqueEqualizerPreset))
#define SONQUE_IS_EQUALIZER_PRESET(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), SONQUE_TYPE_EQUALIZER_PRESET))

struct _SonqueEqualizerPreset {
  GObject parent_instance;
  SonqueEqualizerPresetPrivate* priv;
  gchar* name;   /* owned; may be NULL only for a preset read from the empty text */
  GArray* gains; /* of gint, owned */
};

struct _SonqueEqualizerPresetClass {
  GObjectClass parent_class;
};

SONQUE_API GType sonque_equalizer_preset_get_type(void) G_GNUC_CONST;

/* The empty name and ten gains of 0. */
SONQUE_API SonqueEqualizerPreset* sonque_equalizer_preset_new(void);
SONQUE_API SonqueEqualizerPreset* sonque_equalizer_preset_construct(GType object_type);
/* That name and ten gains of 0. */
SONQUE_API SonqueEqualizerPreset* sonque_equalizer_preset_new_basic(const gchar* name);
SONQUE_API SonqueEqualizerPreset* sonque_equalizer_preset_construct_basic(GType object_type,
                                                                          const gchar* name);
/* That name and the first ten of the `length` gains; missing bands are 0. */
SONQUE_API SonqueEqualizerPreset* sonque_equalizer_preset_new_with_gains(const gchar* name, const gint* items,
                                                                         gint length);
SONQUE_API SonqueEqualizerPreset* sonque_equalizer_preset_construct_with_gains(GType object_type,
                                                                               const gchar* name,
                                                                               const gint* items,
                                                                               gint length);
SONQUE_API SonqueEqualizerPreset* sonque_equalizer_preset_new_from_string(const gchar* data);
SONQUE_API SonqueEqualizerPreset* sonque_equalizer_preset_construct_from_string(GType object_type,
                                                                                const gchar* data);
/* A new string; the empty string for a preset without a name. */
SONQUE_API gchar* sonque_equalizer_preset_to_string(SonqueEqualizerPreset* self);
/* Bands the preset does not hold are left alone (set) or read as 0 (get). */
SONQUE_API void sonque_equalizer_preset_setGain(SonqueEqualizerPreset* self, gint index, gint gain);
SONQUE_API gint sonque_equalizer_preset_getGain(SonqueEqualizerPreset* self, gint index);
SONQUE_API gboolean sonque_equalizer_preset_get_is_default(SonqueEqualizerPreset* self);
SONQUE_API void sonque_equalizer_preset_set_is_default(SonqueEqualizerPreset* self, gboolean value);

G_DEFINE_AUTOPTR_CLEANUP_FUNC(SonqueEqualizerPreset, g_object_unref)

G_END_DECLS
