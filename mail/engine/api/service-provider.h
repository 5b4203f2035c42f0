#pragma once
// The mail provider an account belongs to. It decides the account's endpoints (fixed presets for the
// known providers, the account's own server settings for OTHER) and is stored in the account's key
// file by name.
#include <optional>
#include <string>
#include <vector>

namespace Mirel {

enum class ServiceProvider { GMAIL = 0, YAHOO = 1, OUTLOOK = 2, OTHER = 3 };

// All four, in value order.
std::vector<ServiceProvider> get_providers();
// The stored name: "GMAIL", "YAHOO", "OUTLOOK", "OTHER".
std::string to_string(ServiceProvider provider);
// The provider whose stored name equals `text` once upper-cased by Unicode rules ("Gmail" is GMAIL);
// none for any other text, which the caller decides about (key files hold whatever was written).
std::optional<ServiceProvider> service_provider_from_string(const std::string& text);
// The translated name shown when an account is added.
std::string get_display_name(ServiceProvider provider);

}  // namespace Mirel
