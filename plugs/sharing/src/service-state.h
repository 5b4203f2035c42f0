#pragma once
// The state a sharing service is in, as its page and its sidebar row show it.
#include <string>

namespace Sharing::Widgets {

enum class ServiceState { ENABLED = 0, NOT_AVAILABLE = 1, CONNECTED = 2, DISABLED = 3 };

// "enabled", "not-available", "connected", "disabled".
const char* to_string(ServiceState state);

}  // namespace Sharing::Widgets
