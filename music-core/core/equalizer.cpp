// The ten-band equalizer element with its band table, the gain mapping and the built-in presets.
#include <glib/gi18n-lib.h>

#include <cmath>
#include <mutex>

#include "sonque-pipeline.h"

// Sets up GStreamer's ten-band equalizer element and supplies ready-made gain sets for it.
// Construction keeps one reference to the element and gives each band its frequency and width at 0
// dB; later gain changes reach the same bands by index. If the element can't be made, the object
// still exists with a null element and gain changes do nothing. Presets hold gains in the units
// that the gain setter converts to decibels.
G_DEFINE_TYPE(SonqueEqualizer, sonque_equalizer, G_TYPE_OBJECT)

namespace {

constexpr int kBands = SONQUE_EQUALIZER_PRESET_BANDS;
constexpr int kFrequencies[kBands] = {60, 170, 310, 600, 1000, 3000, 6000, 12000, 14000, 16000};

// Gains are in preset units, not decibels, in the order of kFrequencies: the -40 of "Classical" at
// 6000 Hz comes to about -9.6 dB in sonque_equalizer_setGain.
struct BuiltIn {
  const char* name;
  gint gains[kBands];
};

// N_() marks the names for translation; they are translated when the presets are made.
constexpr BuiltIn kPresets[] = {
    {N_("Flat"), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {N_("Classical"), {0, 0, 0, 0, 0, 0, -40, -40, -40, -50}},
    {N_("Club"), {0, 0, 20, 30, 30, 30, 20, 0, 0, 0}},
    {N_("Dance"), {50, 35, 10, 0, 0, -30, -40, -40, 0, 0}},
    {N_("Full Bass"), {70, 70, 70, 40, 20, -45, -50, -55, -55, -55}},
    {N_("Full Treble"), {-50, -50, -50, -25, 15, 55, 80, 80, 80, 80}},
    {N_("Full Bass + Treble"), {35, 30, 0, -40, -25, 10, 45, 55, 60, 60}},
    {N_("Headphones"), {25, 50, 25, -20, 0, -30, -40, -40, 0, 0}},
    {N_("Large Hall"), {50, 50, 30, 30, 0, -25, -25, -25, 0, 0}},
    {N_("Live"), {-25, 0, 20, 25, 30, 30, 20, 15, 15, 10}},
    {N_("Party"), {35, 35, 0, 0, 0, 0, 0, 0, 35, 35}},
    {N_("Pop"), {-10, 25, 35, 40, 25, -5, -15, -15, -10, -10}},
    {N_("Reggae"), {0, 0, -5, -30, 0, -35, -35, 0, 0, 0}},
    {N_("Rock"), {40, 25, -30, -40, -20, 20, 45, 55, 55, 55}},
    {N_("Soft"), {25, 10, -5, -15, -5, 20, 45, 50, 55, 60}},
    {N_("Ska"), {-15, -25, -25, -5, 20, 30, 45, 50, 55, 50}},
    {N_("Soft Rock"), {20, 20, 10, -5, -25, -30, -20, -5, 15, 45}},
    {N_("Techno"), {40, 30, 0, -30, -25, 0, 40, 50, 50, 45}},
};

// The caller must release the returned child, which is null if the element has none at that index.
GObject* band(SonqueEqualizer* self, int index) {
  return gst_child_proxy_get_child_by_index(GST_CHILD_PROXY(self->element), static_cast<guint>(index));
}

}  // namespace

SonqueEqualizer* sonque_equalizer_construct(GType object_type) {
  auto* self = static_cast<SonqueEqualizer*>(g_object_new(object_type, nullptr));
  GstElement* element = gst_element_factory_make("equalizer-10bands", "equalizer");
  if (!element) return self;
  self->element = GST_ELEMENT(gst_object_ref_sink(element));
  float previous = 0.0f;
  for (int i = 0; i < kBands; ++i) {
    // Each band reaches down to the one before it (the first from 0 Hz), in single precision.
    float freq = static_cast<float>(kFrequencies[i]);
    // 60 - 0 gives 60 Hz, 170 - 60 gives 110 Hz, so the table must stay in ascending order or a
    // width would be negative.
    float bandwidth = freq - previous;
    previous = freq;
    GObject* child = band(self, i);
    if (!child) continue;
    g_object_set(child, "freq", static_cast<double>(freq), "bandwidth", static_cast<double>(bandwidth),
                 "gain", 0.0, nullptr);
    g_object_unref(child);
  }
  return self;
}

SonqueEqualizer* sonque_equalizer_new(void) { return sonque_equalizer_construct(SONQUE_TYPE_EQUALIZER); }

void sonque_equalizer_setGain(SonqueEqualizer* self, gint index, gdouble gain) {
  g_return_if_fail(self != NULL);
  if (!self->element || index < 0 || index >= kBands) return;
  // Preset units reach -24 dB at -100 and +12 dB at +100, the element's own range; beyond it the
  // element refuses the value.
  if (std::isnan(gain)) return;
  // NaN must be gone by now: its comparisons are false, so CLAMP would let it through.
  gain = CLAMP(gain, -100.0, 100.0);
  // -50 becomes about -12 dB and 50 about 6 dB.
  double db = gain < 0 ? gain * static_cast<double>(0.24f) : gain * static_cast<double>(0.12f);
  GObject* child = band(self, index);
  if (!child) return;
  g_object_set(child, "gain", db, nullptr);
  g_object_unref(child);
}

GPtrArray* sonque_equalizer_get_default_presets(void) {
  static GPtrArray* presets = nullptr;
  static std::once_flag once;
  // The names are translated during the first call, so the locale must be set up before it.
  std::call_once(once, [] {
    presets = g_ptr_array_new_with_free_func(g_object_unref);
    for (const BuiltIn& p : kPresets)
      g_ptr_array_add(presets, sonque_equalizer_preset_new_with_gains(_(p.name), p.gains, kBands));
  });
  // Callers share one array, so a change made by one is seen by the others; the static pointer
  // keeps its own reference.
  return g_ptr_array_ref(presets);
}

static void sonque_equalizer_dispose(GObject* object) {
  auto* self = SONQUE_EQUALIZER(object);
  // Dispose can run more than once; clearing the pointer releases the element a single time.
  g_clear_pointer(&self->element, gst_object_unref);
  G_OBJECT_CLASS(sonque_equalizer_parent_class)->dispose(object);
}

static void sonque_equalizer_init(SonqueEqualizer*) {}
static void sonque_equalizer_class_init(SonqueEqualizerClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = sonque_equalizer_dispose;
}
