#pragma once
// Chooses the library file, opens it and, at start-up in library mode, checks that its schema is the
// one this program writes: a new library is stamped, an older one brought up to date in place, a
// newer one refused untouched.
#include <functional>
#include <optional>
#include <string>

namespace Db {

enum class VerifyResult { OK = 0, FUTURE_VERSION = 1, UPGRADE_ERROR = 2, NO_UPGRADE_AVAILABLE = 3 };
// "ok", "future-version", "upgrade-error", "no-upgrade-available".
std::string to_string(VerifyResult result);

constexpr const char* APP_VERSION = "0.2";

// The library file, or none for an in-memory database (direct-edit mode).
void preconfigure(const std::optional<std::string>& db_file);
// Opens the file set by preconfigure; without one the program ends.
void init();
void terminate();
const std::optional<std::string>& get_filename();

// Told when an upgrade comes from a schema whose RAW thumbnails must be rebuilt (below 19).
void set_raw_thumbs_fix_handler(std::function<void(bool fix_required)> handler);

// The outputs are the stored version and app version (the old ones after an upgrade; 21 and "0.2"
// for a new library). A library whose tables lack columns the upgrade cannot add is refused with
// NO_UPGRADE_AVAILABLE, and nothing is written.
VerifyResult verify_database(std::optional<std::string>& app_version, int& schema_version);
// Adds the columns later versions introduced and stamps the current version; a failed step leaves
// what was added and the old version, so the next start repeats only what is missing.
VerifyResult upgrade_database(int input_version);

}  // namespace Db
