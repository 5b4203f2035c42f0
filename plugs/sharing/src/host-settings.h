#pragma once
// Opens a page of the settings host ("network", "bluetooth") in a new host process.
#include <string>

namespace Sharing {

// Failures are logged as warnings. Always true: a link that calls it is handled, so its own address
// is never opened.
bool open_host_settings(const std::string& page);

}  // namespace Sharing
