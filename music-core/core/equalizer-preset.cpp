// The equalizer preset and its text form.
#include "sonque-equalizer-preset.h"

#include <cstdlib>

// Holds a named list of equalizer gains and converts it to and from a single line of text, the
// name followed by slash-separated numbers. The construct functions bring the gain list to at
// least the full number of bands, padding with 0, and the accessors check the index against what
// is stored. Range limits are applied only when reading text; gains given by code are stored as
// they are. The is-default flag is a GObject property that notifies listeners on each set.
struct _SonqueEqualizerPresetPrivate {
  gboolean is_default;
};

// GObject reserves property id 0, so the real ids start at 1.
enum { PROP_0, PROP_IS_DEFAULT, N_PROPS };
static GParamSpec* preset_props[N_PROPS];

G_DEFINE_TYPE_WITH_PRIVATE(SonqueEqualizerPreset, sonque_equalizer_preset, G_TYPE_OBJECT)

// The gains of a preset, in the equalizer's units (-100 is its lowest band gain, +100 its highest).
static constexpr long kGainMin = -100, kGainMax = 100;

static void set_name(SonqueEqualizerPreset* self, const gchar* name) {
  // Copied before the old name is freed, so passing the preset's own name is fine. A null name is
  // stored as null.
  gchar* copy = g_strdup(name);
  g_free(self->name);
  self->name = copy;
}

// Ten bands: the given gains first, 0 for the rest, so every band can be read and applied.
static void set_gains(SonqueEqualizerPreset* self, const gint* items, gint length) {
  g_array_set_size(self->gains, 0);
  for (gint i = 0; i < SONQUE_EQUALIZER_PRESET_BANDS; ++i) {
    // Three given gains are followed by seven zeros; of twelve, the last two are ignored. The
    // value is not clamped here.
    gint gain = (items && i < length) ? items[i] : 0;
    g_array_append_val(self->gains, gain);
  }
}

SonqueEqualizerPreset* sonque_equalizer_preset_construct(GType object_type) {
  auto* self = static_cast<SonqueEqualizerPreset*>(g_object_new(object_type, nullptr));
  // The object starts with an empty gain list, so the bands have to be added here.
  set_gains(self, nullptr, 0);
  return self;
}
SonqueEqualizerPreset* sonque_equalizer_preset_new(void) {
  return sonque_equalizer_preset_construct(SONQUE_TYPE_EQUALIZER_PRESET);
}

SonqueEqualizerPreset* sonque_equalizer_preset_construct_basic(GType object_type, const gchar* name) {
  g_return_val_if_fail(name != NULL, nullptr);
  auto* self = sonque_equalizer_preset_construct(object_type);
  set_name(self, name);
  return self;
}
SonqueEqualizerPreset* sonque_equalizer_preset_new_basic(const gchar* name) {
  return sonque_equalizer_preset_construct_basic(SONQUE_TYPE_EQUALIZER_PRESET, name);
}

SonqueEqualizerPreset* sonque_equalizer_preset_construct_with_gains(GType object_type, const gchar* name,
                                                                    const gint* items, gint length) {
  g_return_val_if_fail(name != NULL, nullptr);
  // A null array is accepted only together with a length that claims no items.
  g_return_val_if_fail(items != NULL || length <= 0, nullptr);
  auto* self = static_cast<SonqueEqualizerPreset*>(g_object_new(object_type, nullptr));
  set_name(self, name);
  set_gains(self, items, length);
  return self;
}
SonqueEqualizerPreset* sonque_equalizer_preset_new_with_gains(const gchar* name, const gint* items,
                                                              gint length) {
  return sonque_equalizer_preset_construct_with_gains(SONQUE_TYPE_EQUALIZER_PRESET, name, items, length);
}

// Parses the form written by to_string. For example, "Rock/10/-250/x" gives the name Rock and the
// gains 10, -100 and 0, then zeros up to ten bands.
SonqueEqualizerPreset* sonque_equalizer_preset_construct_from_string(GType object_type, const gchar* data) {
  g_return_val_if_fail(data != NULL, nullptr);
  auto* self = static_cast<SonqueEqualizerPreset*>(g_object_new(object_type, nullptr));
  // Needs its own branch: g_strsplit returns an array with no pieces for an empty text, so
  // pieces[0] would be the terminator and the loop below would start beyond it.
  if (*data == '\0') {
    // No name, and (like every preset) a gain for each band.
    set_name(self, nullptr);
    set_gains(self, nullptr, 0);
    return self;
  }
  gchar** pieces = g_strsplit(data, "/", -1);
  set_name(self, pieces[0]);
  // Pieces beyond the tenth are kept too, so the list can be longer than the number of bands.
  for (gchar** p = pieces + 1; *p; ++p) {
    // strtol's reading: leading space and a sign, then digits up to the first other character. A
    // stored text may hold any number; the equalizer takes only the preset range.
    long read = std::strtol(*p, nullptr, 10);
    // Clamped while still a long, because narrowing first could turn a huge number into a small,
    // plausible one. Text too large even for long comes back from strtol as its limit and ends up
    // at 100 or -100.
    gint gain = static_cast<gint>(CLAMP(read, kGainMin, kGainMax));
    g_array_append_val(self->gains, gain);
  }
  g_strfreev(pieces);
  // g_array_append_val takes the address of its argument, so the 0 has to be a variable.
  gint zero = 0;
  while (self->gains->len < SONQUE_EQUALIZER_PRESET_BANDS) g_array_append_val(self->gains, zero);
  return self;
}
SonqueEqualizerPreset* sonque_equalizer_preset_new_from_string(const gchar* data) {
  return sonque_equalizer_preset_construct_from_string(SONQUE_TYPE_EQUALIZER_PRESET, data);
}

gchar* sonque_equalizer_preset_to_string(SonqueEqualizerPreset* self) {
  g_return_val_if_fail(self != NULL, nullptr);
  // A preset without a name is written without its gains, so those don't survive being stored.
  if (!self->name || !*self->name) return g_strdup("");
  GString* out = g_string_new(self->name);
  // Writes exactly the number of bands, filling in 0 for missing ones and leaving out extra ones.
  for (guint i = 0; i < SONQUE_EQUALIZER_PRESET_BANDS; ++i)
    g_string_append_printf(out, "/%i", i < self->gains->len ? g_array_index(self->gains, gint, i) : 0);
  // FALSE frees only the GString wrapper and hands its buffer to the caller, who releases it with
  // g_free.
  return g_string_free(out, FALSE);
}

void sonque_equalizer_preset_setGain(SonqueEqualizerPreset* self, gint index, gint gain) {
  g_return_if_fail(self != NULL);
  // An index outside the bands or the stored list is ignored, so this never makes the list grow.
  if (index < 0 || index >= SONQUE_EQUALIZER_PRESET_BANDS || static_cast<guint>(index) >= self->gains->len)
    return;
  g_array_index(self->gains, gint, index) = gain;
}

gint sonque_equalizer_preset_getGain(SonqueEqualizerPreset* self, gint index) {
  g_return_val_if_fail(self != NULL, 0);
  // Outside the list the answer is 0, which can't be told apart from a stored gain of 0.
  if (index < 0 || static_cast<guint>(index) >= self->gains->len) return 0;
  return g_array_index(self->gains, gint, index);
}

gboolean sonque_equalizer_preset_get_is_default(SonqueEqualizerPreset* self) {
  g_return_val_if_fail(self != NULL, FALSE);
  return self->priv->is_default;
}
void sonque_equalizer_preset_set_is_default(SonqueEqualizerPreset* self, gboolean value) {
  g_return_if_fail(self != NULL);
  self->priv->is_default = value;
  // Notifies on every call, even when the value stays the same.
  g_object_notify_by_pspec(G_OBJECT(self), preset_props[PROP_IS_DEFAULT]);
}

static void sonque_equalizer_preset_get_property(GObject* object, guint id, GValue* value,
                                                 GParamSpec* pspec) {
  auto* self = SONQUE_EQUALIZER_PRESET(object);
  if (id == PROP_IS_DEFAULT)
    g_value_set_boolean(value, self->priv->is_default);
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}
static void sonque_equalizer_preset_set_property(GObject* object, guint id, const GValue* value,
                                                 GParamSpec* pspec) {
  auto* self = SONQUE_EQUALIZER_PRESET(object);
  // Goes through the public setter, so g_object_set and a direct call store and notify in the same
  // way.
  if (id == PROP_IS_DEFAULT)
    sonque_equalizer_preset_set_is_default(self, g_value_get_boolean(value));
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

static void sonque_equalizer_preset_finalize(GObject* object) {
  auto* self = SONQUE_EQUALIZER_PRESET(object);
  g_free(self->name);
  g_array_unref(self->gains);
  G_OBJECT_CLASS(sonque_equalizer_preset_parent_class)->finalize(object);
}

static void sonque_equalizer_preset_init(SonqueEqualizerPreset* self) {
  self->priv = static_cast<SonqueEqualizerPresetPrivate*>(sonque_equalizer_preset_get_instance_private(self));
  // Allocated rather than pointing to a literal, because set_name and finalize pass the name to
  // g_free.
  self->name = g_strdup("");
  // Still without bands: an object made with plain g_object_new has none until a construct
  // function adds them.
  self->gains = g_array_new(FALSE, TRUE, sizeof(gint));
}

static void sonque_equalizer_preset_class_init(SonqueEqualizerPresetClass* klass) {
  auto* object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = sonque_equalizer_preset_get_property;
  object_class->set_property = sonque_equalizer_preset_set_property;
  object_class->finalize = sonque_equalizer_preset_finalize;
  // With explicit notify GObject sends no notification of its own on g_object_set, so listeners
  // hear only the one from the setter.
  preset_props[PROP_IS_DEFAULT] = g_param_spec_boolean(
      "is-default", "is-default", "is-default", FALSE,
      static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | G_PARAM_EXPLICIT_NOTIFY));
  g_object_class_install_property(object_class, PROP_IS_DEFAULT, preset_props[PROP_IS_DEFAULT]);
}
