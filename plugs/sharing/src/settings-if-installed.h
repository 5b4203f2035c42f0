#pragma once
#include <giomm/settings.h>

namespace Sharing {

// The settings of `schema_id`, or empty with a warning when the schema is not installed.
Glib::RefPtr<Gio::Settings> settings_if_installed(const char* schema_id);

}  // namespace Sharing
