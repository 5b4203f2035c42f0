#pragma once
// Where the plug finds its outside programs. The folders come from the build configuration; the
// environment overrides them, so tests run shims in their place.
#include <string>

namespace Power {

// The lid-close helper: "systemd" in the plug's own folder (SETTARA_POWER_HELPER_DIR overrides it).
std::string helper_path();
// The laptop detector's system location, which must be executable besides the one found on the
// program search path (SETTARA_POWER_LAPTOP_DETECT overrides it).
std::string laptop_detect_system_path();

}  // namespace Power
