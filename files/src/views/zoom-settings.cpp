/*
 * Ties a view's zoom to its settings: stored values are checked, the bounds go into the view, and
 * later zoom changes are written back.
 */
#include "files/src/views/zoom-settings.h"

namespace FM {
namespace {

Vindle::ZoomLevel level_from(const Glib::RefPtr<Gio::Settings>& settings, const char* key, Vindle::ZoomLevel fallback) {
  if (!settings) return fallback;
  const int value = settings->get_enum(key);
  // A stored number outside the enum's range is never cast; the fallback stands in for it.
  if (value < Vindle::ZOOM_LEVEL_MIN || value > Vindle::ZOOM_LEVEL_MAX) return fallback;
  return static_cast<Vindle::ZoomLevel>(value);
}

}  // namespace

Vindle::ZoomLevel set_up_zoom_from_settings(AbstractDirectoryView& view, const Glib::RefPtr<Gio::Settings>& settings,
                                            Vindle::ZoomLevel fallback) {
  const auto level = level_from(settings, "zoom-level", fallback);
  if (!settings) return level;
  AbstractDirectoryView* target = &view;
  // Connected before the bounds are applied, so a correction the view announces is stored too. The
  // handler holds the settings itself.
  view.signal_zoom_level_changed().connect(
      [target, settings] { settings->set_enum("zoom-level", static_cast<int>(target->get_zoom_level())); });
  view.minimum_zoom = level_from(settings, "minimum-zoom-level", Vindle::ZoomLevel::SMALLEST);
  view.maximum_zoom = level_from(settings, "maximum-zoom-level", Vindle::ZoomLevel::LARGEST);
  if (view.get_zoom_level() < view.minimum_zoom) view.set_zoom_level(view.minimum_zoom);
  if (view.get_zoom_level() > view.maximum_zoom) view.set_zoom_level(view.maximum_zoom);
  return level;
}

Vindle::ZoomLevel normal_zoom_from_settings(const Glib::RefPtr<Gio::Settings>& settings, Vindle::ZoomLevel fallback) {
  const auto level = level_from(settings, "default-zoom-level", fallback);
  // Only the settings change here; applying the level to a view is left to the caller.
  if (settings) settings->set_enum("zoom-level", static_cast<int>(level));
  return level;
}

}  // namespace FM
