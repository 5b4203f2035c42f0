/*
 * Reads each location from the environment at call time and takes the build's value when the
 * variable is unset or empty; helper_path appends "/systemd" either way.
 */
#include "power-paths.h"

#include <glib.h>

namespace Power {

namespace {
std::string from_env(const char* name, const char* fallback) {
  const char* value = g_getenv(name);
  return value && *value ? value : fallback;
}
}  // namespace

std::string helper_path() { return from_env("SETTARA_POWER_HELPER_DIR", POWER_HELPER_DIR) + "/systemd"; }

std::string laptop_detect_system_path() {
  return from_env("SETTARA_POWER_LAPTOP_DETECT", LAPTOP_DETECT_PATH);
}

}  // namespace Power
