#pragma once
// The zoom keys every view schema has ("zoom-level", "default-zoom-level", "minimum-zoom-level",
// "maximum-zoom-level") as the views read and write them.
#include <giomm/settings.h>

#include "files/src/views/abstract-directory-view.h"

namespace FM {

// Reads the level to start with and the bounds into `view`, and from then on writes the view's zoom
// into the settings (a later change of the settings does not reach the view). `fallback` without
// settings.
Vindle::ZoomLevel set_up_zoom_from_settings(AbstractDirectoryView& view, const Glib::RefPtr<Gio::Settings>& settings,
                                            Vindle::ZoomLevel fallback);
// The default level, also written as the current one.
Vindle::ZoomLevel normal_zoom_from_settings(const Glib::RefPtr<Gio::Settings>& settings, Vindle::ZoomLevel fallback);

}  // namespace FM
