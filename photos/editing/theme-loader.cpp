/*
 * Copies an icon and repaints the copy in shades derived from the theme's background colour.
 * load_icon drives the rest: theme_palette gets the colour from theme_background and the shades
 * from build_palette, once per run, and recolor writes them over the pixels. The link between the
 * two sides is the rank: a template colour's place in the order of HSV values is its index into
 * the palette.
 */
#include "photos/editing/theme-loader.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <set>
#include <vector>

#include "common/log.h"
#include "photos/imaging/analytic-pixel.h"
#include "photos/pages/ui-resources.h"

namespace {

// Must equal the length of Palette, since recolor indexes it with ranks 0 to 5.
constexpr size_t TEMPLATE_COLORS = 6;

ThemeLoader::Shade to_shade(const RGBAnalyticPixel& p) {
  return {p.quantized_red(), p.quantized_green(), p.quantized_blue()};
}

RGBAnalyticPixel pixel_at(const guchar* p) {
  return RGBAnalyticPixel::init_from_quantized_components(p[0], p[1], p[2]);
}

// The theme of the first call holds for the rest of the run.
const std::optional<ThemeLoader::Palette>& theme_palette() {
  static const std::optional<ThemeLoader::Palette> palette = []() -> std::optional<ThemeLoader::Palette> {
    std::optional<GdkRGBA> background = ThemeLoader::theme_background();
    if (!background) return std::nullopt;
    return ThemeLoader::build_palette(*background);
  }();
  return palette;
}

}  // namespace

std::optional<GdkRGBA> ThemeLoader::theme_background() {
  GtkSettings* settings = gtk_settings_get_default();
  // Newer toolkits dropped the property; asking for it anyway logs a warning on every load.
  if (!settings || !g_object_class_find_property(G_OBJECT_GET_CLASS(settings), "gtk-color-hash")) return std::nullopt;
  GHashTable* hash = nullptr;
  g_object_get(settings, "gtk-color-hash", &hash, nullptr);
  if (!hash) return std::nullopt;
  std::optional<GdkRGBA> found;
  if (auto* color = static_cast<GdkColor*>(g_hash_table_lookup(hash, "bg_color")))
    found = GdkRGBA{color->red / 65535.0, color->green / 65535.0, color->blue / 65535.0, 1.0};
  // g_object_get handed over a reference of its own, dropped here. The colour belongs to the
  // table, so it is copied into found first.
  g_hash_table_unref(hash);
  return found;
}

ThemeLoader::Palette ThemeLoader::build_palette(const GdkRGBA& background) {
  // The high byte of each 16-bit component, as the theme's colour holds it.
  auto high_byte = [](double component) {
    // A component of 1.0 gives 65535 and so 255; 0.5 gives 32768 and so 128.
    return guint8(guint16(std::clamp(component, 0.0, 1.0) * 65535.0 + 0.5) >> 8);
  };
  const RGBAnalyticPixel base = RGBAnalyticPixel::init_from_quantized_components(
      high_byte(background.red), high_byte(background.green), high_byte(background.blue));
  const HSVAnalyticPixel hsv = base.to_hsv();
  auto shade = [&](float value) {
    return to_shade(HSVAnalyticPixel::init_from_components(hsv.hue, hsv.saturation, value).to_rgb());
  };
  auto clamp = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  // A background of value 0.8 gives 0.92 here, then 0.68, 0.578 and about 0.381; one of 0.95 would
  // reach 1.0925 and is held at 1.
  const float lighter = clamp(1.15f * hsv.value);
  const float b = clamp(0.85f * hsv.value);
  const float c = clamp(0.85f * b);
  const float d = clamp(0.66f * c);
  // Rank 3 is the background's own bytes, with no trip through HSV. Ranks 4 and 5 are the same
  // shade, so a repainted icon has at most five colours and recolor would refuse it.
  return {shade(d), shade(c), shade(b), to_shade(base), shade(lighter), shade(lighter)};
}

bool ThemeLoader::recolor(GdkPixbuf* pixbuf, const Palette& palette) {
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  auto each_pixel = [&](auto&& visit) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) visit(pixels + y * stride + x * channels);
  };

  // Alpha plays no part in telling the colours apart.
  std::set<std::array<guchar, 3>> distinct;
  each_pixel([&](guchar* p) {
    // The set stops growing at seven entries, enough to tell that there are too many.
    if (distinct.size() <= TEMPLATE_COLORS) distinct.insert({p[0], p[1], p[2]});
  });
  if (distinct.size() != TEMPLATE_COLORS) return false;

  std::vector<HSVAnalyticPixel> sorted;
  for (const auto& c : distinct) sorted.push_back(pixel_at(c.data()).to_hsv());
  // Values less than a byte step apart count as equal.
  std::stable_sort(sorted.begin(), sorted.end(), [](const HSVAnalyticPixel& a, const HSVAnalyticPixel& b) {
    // The cast cuts toward zero: a difference of -0.003 becomes 0 and counts as equal, one of
    // -0.01 becomes -2 and sorts first.
    return int((a.value - b.value) * 255.0f) < 0;
  });

  each_pixel([&](guchar* p) {
    const float value = pixel_at(p).to_hsv().value;
    size_t rank = 0;
    for (size_t i = 1; i < TEMPLATE_COLORS; ++i) {
      // Exact float comparison works because both sides come from the same bytes through the same
      // conversion. A pixel that matches none of ranks 1 to 5 keeps rank 0.
      if (sorted[i].value == value) {
        rank = i;
        break;
      }
    }
    p[0] = palette[rank].red;
    p[1] = palette[rank].green;
    p[2] = palette[rank].blue;
  });
  return true;
}

PixbufPtr ThemeLoader::load_icon(const std::string& source_basename) {
  PixbufPtr icon = UiResources::get_icon(source_basename, 0);
  if (!icon) return {};
  // recolor writes in place, so it gets a copy and the pixbuf from UiResources keeps its template
  // colours.
  PixbufPtr copy = PixbufPtr::adopt(gdk_pixbuf_copy(icon.get()));
  const std::optional<Palette>& palette = theme_palette();
  if (!palette) return copy;
  if (!recolor(copy.get(), *palette))
    HLOG_WARNING("ThemeLoader: load_icon: pixbuf does not contain the correct number of unique colors");
  return copy;
}
