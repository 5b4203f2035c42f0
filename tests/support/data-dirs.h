#pragma once
// The system's data folders as a case sets them: GLib reads XDG_DATA_DIRS once per process, so the
// variable alone would leave an earlier case's folders in place.
#include <string>

namespace Halcyra::Test {

// Points XDG_DATA_DIRS (colon-separated) and GLib's copy of it at `dirs`.
void set_system_data_dirs(const std::string& dirs);

// Points XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_CONFIG_DIRS (colon-separated) and GLib's copies at
// those given: a desktop of a case's own (its handlers, its MIME associations), also after an earlier
// case of the process had GIO read the desktop it had.
void set_desktop_dirs(const std::string& data_home, const std::string& config_home, const std::string& config_dirs);

}  // namespace Halcyra::Test
