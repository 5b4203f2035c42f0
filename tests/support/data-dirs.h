#pragma once
// The system's data folders as a case sets them: GLib reads XDG_DATA_DIRS once per process, so the
// variable alone would leave an earlier case's folders in place.
#include <string>

namespace Halcyra::Test {

// Points XDG_DATA_DIRS (colon-separated) and GLib's copy of it at `dirs`.
void set_system_data_dirs(const std::string& dirs);

}  // namespace Halcyra::Test
